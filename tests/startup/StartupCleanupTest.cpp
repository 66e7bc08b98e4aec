// A start after a copy was killed: its instance lock and its unfinished saves do
// not stand in the way, and the unfinished saves are removed.
//
// The start's file work runs on the file workers while the GUI thread serves its events: the
// removal of what a killed copy's saves left, the check that the settings folders can be written,
// the window-hook control's files and registration, a damaged settings or registry file set
// aside. Each start of the table runs with every file call of the GUI thread noted
// (GuiThreadFileCalls): none may run there, and each start tells and leaves what it did before.

#include "halvane/PROJECT.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/GUIDTools.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/main/frmHalvaneMain.h"
#include "netlib/api/XmlRegStore.h"
#include "netlib/sim/SimStateStore.h"
#include "platform/Clock.h"
#include "platform/FileWorker.h"
#include "platform/InterruptedSaves.h"
#include "platform/RegistryHive.h"
#include "platform/SingleInstance.h"
#include "support/FaultyFileCalls.h"
#include "support/FreshJournals.h"
#include "support/GuiThreadFileCalls.h"
#include "support/OnConnectAnswer.h"
#include "support/ScriptedDialogs.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace halvane;
using platform::winreg::RegistryHive;

namespace {

void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

TEST(StartupAfterAKilledCopy, StartsAndRemovesWhatTheKilledCopyLeft) {
    platform::ScopedManualClock clock;
    testsupport::ScriptedDialogs dialogs;
    testsupport::OnConnectAnswer onConnect; // the motors ask on connection: "Yes"
    const QString settings = [] {
        netlib::XmlRegStore store;
        store.Open(QCoreApplication::applicationName());
        return store.FilePath();
    }();
    const QStringList leftovers = {settings + QStringLiteral(".halvane-save-kQzPwX"),
                                   RegistryHive::userFile() + QStringLiteral(".halvane-save-AbCdEf"),
                                   RegistryHive::machineFile() + QStringLiteral(".halvane-save-x1Y2z3")};
    for (const QString& path : leftovers)
        writeFile(path, QByteArray(4096, '<'));
    // A file kept aside earlier and the user's own copies beside the files, however they are named.
    const QStringList untouchedFiles = {settings + QStringLiteral(".damaged-20261214-101010"),
                                        settings + QStringLiteral(".backup"), settings + QStringLiteral(".kQzPwX"),
                                        RegistryHive::userFile() + QStringLiteral(".before"),
                                        RegistryHive::machineFile() + QStringLiteral(".181226")};
    for (const QString& path : untouchedFiles)
        writeFile(path, "the user's");
    // The lock file of the killed copy, still naming it.
    const QString lock = platform::SingleInstance(QCoreApplication::applicationName()).lockPath();
    writeFile(lock, "4194301\n");

    ASSERT_TRUE(PROJECT::Main(QString(), onConnect.registry()));
    EXPECT_TRUE(dialogs.shown.empty());
    // The removals run on the file workers that write each file; nothing waits for them.
    halvane::XmlRegShimware::SettingsStore().Flush();
    RegistryHive::flush();
    platform::FileWorker::shared().flush();
    for (const QString& path : leftovers)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    for (const QString& path : untouchedFiles)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();

    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<frmHalvaneMain*>(w)) {
            m->close();
            delete m;
            break;
        }
    PROJECT::Shutdown();
    halvane::DebuggingFlags::resetTraceState();
    for (const QString& path : untouchedFiles)
        QFile::remove(path);
}

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// A save of file named in the journal of saves in progress with its temporary name, as a killed
/// save leaves it.
void journalSave(const QString& file, const QString& temporary) {
    const QByteArray key = QCryptographicHash::hash(file.toUtf8(), QCryptographicHash::Sha1).toHex();
    writeFile(QDir(platform::InterruptedSaves::journalFolder()).filePath(QString::fromLatin1(key) + ".save"),
              file.toUtf8() + '\n' + temporary.toUtf8() + '\n');
}

/// Notes in order the removal of one leftover, held a while as a slow disk holds it, and each
/// temporary file a save of its file makes: a save that did not wait for the removal makes its
/// temporary file before the removal ends.
class SlowRemoval : public platform::FileCalls {
public:
    SlowRemoval(QString file, QString leftover) : m_file(std::move(file)), m_leftover(std::move(leftover)) {
        m_before = platform::FileCalls::set(this);
    }
    ~SlowRemoval() override { platform::FileCalls::set(m_before); }
    SlowRemoval(const SlowRemoval&) = delete;
    SlowRemoval& operator=(const SlowRemoval&) = delete;

    int unlink(const QByteArray& path) override {
        if (QFile::decodeName(path) != m_leftover) return platform::FileCalls::unlink(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const int rc = platform::FileCalls::unlink(path);
        note(QStringLiteral("the leftover removed"));
        return rc;
    }
    int open(const QByteArray& path, int flags, mode_t mode) override {
        const QString name = QFile::decodeName(path);
        if ((flags & O_CREAT) && name != m_leftover &&
            platform::InterruptedSaves::isTemporaryOf(QFileInfo(name).fileName(), QFileInfo(m_file).fileName()))
            note(QStringLiteral("a temporary file of the save made"));
        return platform::FileCalls::open(path, flags, mode);
    }
    QStringList events() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    void note(const QString& event) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_events << event;
    }
    const QString m_file;
    const QString m_leftover;
    platform::FileCalls* m_before = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_events;
};

frmHalvaneMain* findMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<frmHalvaneMain*>(w)) return m;
    return nullptr;
}

/// Waits for what the start handed to the file workers: the settings', the registry's, the shared one.
void flushWorkers() {
    if (XmlRegShimware::HasSettingsStore()) XmlRegShimware::SettingsStore().Flush();
    RegistryHive::flush();
    platform::FileWorker::shared().flush();
}

class StartupFiles : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::DebuggingFlags::resetTraceState();
        netlib::XmlRegStore store;
        store.Open(QCoreApplication::applicationName());
        settings = store.FilePath();
    }
    void TearDown() override { end(); }
    void end() {
        if (auto* w = findMainWindow()) {
            w->close();
            delete w;
        }
        PROJECT::Shutdown();
        platform::FileWorker::shared().flush();
        halvane::DebuggingFlags::resetTraceState();
    }
    platform::ScopedManualClock clock;
    testsupport::ScriptedDialogs dialogs;
    testsupport::OnConnectAnswer onConnect; // the motors ask on connection: "Yes"
    QString settings;
};

} // namespace

TEST_F(StartupFiles, TheStartWritesNoFileOnTheGuiThread) {
    using testsupport::FaultyFileCalls;
    using Call = FaultyFileCalls::Call;
    const QString configRoot = QFileInfo(QFileInfo(settings).absolutePath()).absolutePath();
    ASSERT_TRUE(RegistryHive::userFile().startsWith(configRoot + u'/'));
    QTemporaryDir users; // the folder of a user's file that a killed save was saving
    const QString motorFile = users.filePath(QStringLiteral("axis.mtr"));
    const QStringList leftovers = {settings + QStringLiteral(".halvane-save-kQzPwX"),
                                   RegistryHive::userFile() + QStringLiteral(".halvane-save-AbCdEf"),
                                   RegistryHive::machineFile() + QStringLiteral(".halvane-save-x1Y2z3"),
                                   netlib::sim::SimStateStore::pathFor(QStringLiteral("default")) +
                                       QStringLiteral(".halvane-save-Sm4St8"),
                                   motorFile + QStringLiteral(".halvane-save-Q1w2E3")};
    const QStringList usersCopies = {settings + QStringLiteral(".backup"), RegistryHive::userFile() + QStringLiteral(".before"),
                                     motorFile, motorFile + QStringLiteral(".backup"), motorFile + QStringLiteral(".181226")};
    const auto firstStart = [&] {
        for (const QString& file : {settings, RegistryHive::userFile(), RegistryHive::machineFile()})
            QFile::remove(file);
        QDir(GUIDTools::WindowHookFolder()).removeRecursively();
        RegistryHive::reload();
    };
    const auto keptAside = [](const QString& file) {
        const QFileInfo info(file);
        QStringList kept;
        for (const QString& name : info.dir().entryList({info.fileName() + QStringLiteral(".damaged-*")}))
            kept << info.dir().filePath(name);
        return kept;
    };
    const struct {
        const char* what;
        std::function<void()> arrange;
        std::function<void(FaultyFileCalls&)> faults;
        /// The one box the start shows (empty: none), checked on its text.
        std::function<void(const QString&)> told;
        /// The files once the start's work is done.
        std::function<void()> after;
    } cases[] = {
        {"a first start: the window-hook control is installed", firstStart, {}, {},
         [] {
             for (const QString& name : GUIDTools::WindowHookFiles)
                 EXPECT_TRUE(QFileInfo(QDir(GUIDTools::WindowHookFolder()).filePath(name)).isFile()) << name.toStdString();
             EXPECT_TRUE(GUIDTools::WindowHookControlRegistered());
             EXPECT_TRUE(QFile::exists(RegistryHive::machineFile()));
         }},
        {"a start after a killed copy: its leftovers go, the user's copies stay",
         [&] {
             for (const QString& path : leftovers)
                 writeFile(path, QByteArray(4096, '<'));
             for (const QString& path : usersCopies)
                 writeFile(path, "the user's");
             journalSave(motorFile, leftovers.last());
         },
         {}, {},
         [&] {
             for (const QString& path : leftovers)
                 EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
             for (const QString& path : usersCopies)
                 EXPECT_EQ(readFile(path), QByteArray("the user's")) << path.toStdString();
             EXPECT_TRUE(QDir(platform::InterruptedSaves::journalFolder()).entryList(QDir::Files).isEmpty());
             for (const QString& path : usersCopies)
                 QFile::remove(path);
         }},
        {"a damaged settings file: set aside, and the box says where",
         [&] { writeFile(settings, "<settings application=\"Halvane\" version=\"1\"><key name=\"Form"); }, {},
         [&](const QString& text) {
             const QStringList kept = keptAside(settings);
             ASSERT_EQ(kept.size(), 1);
             EXPECT_TRUE(text.contains(QDir::toNativeSeparators(kept[0]))) << text.toStdString();
             EXPECT_TRUE(text.contains(QStringLiteral("default settings"))) << text.toStdString();
         },
         [&] {
             const QStringList kept = keptAside(settings);
             ASSERT_EQ(kept.size(), 1);
             EXPECT_TRUE(readFile(kept[0]).endsWith("<key name=\"Form"));
             QFile::remove(kept[0]);
         }},
        {"a damaged registry file: set aside, and the box says where",
         [] {
             writeFile(RegistryHive::userFile(), "{ \"format\": ");
             RegistryHive::reload();
         },
         {},
         [&](const QString& text) {
             const QStringList kept = keptAside(RegistryHive::userFile());
             ASSERT_EQ(kept.size(), 1);
             EXPECT_TRUE(text.contains(QDir::toNativeSeparators(kept[0]))) << text.toStdString();
         },
         [&] {
             const QStringList kept = keptAside(RegistryHive::userFile());
             ASSERT_EQ(kept.size(), 1);
             EXPECT_EQ(readFile(kept[0]), QByteArray("{ \"format\": "));
             QFile::remove(kept[0]);
         }},
        {"a first start on a read-only settings folder: one box names the folder and why",
         firstStart,
         [&](FaultyFileCalls& calls) {
             for (const Call c : {Call::Create, Call::Rename, Call::Remove})
                 calls.add({c, EROFS, 0, QStringLiteral("^") + QRegularExpression::escape(configRoot + u'/')});
         },
         [&](const QString& text) {
             EXPECT_TRUE(text.contains(QDir::toNativeSeparators(QFileInfo(settings).absolutePath()))) << text.toStdString();
             EXPECT_TRUE(text.contains(platform::errorText(EROFS))) << text.toStdString();
         },
         {}},
        {"a start after a killed run that left the motors' journal, and a snapshot's save unfinished",
         [] {
             writeFile(testsupport::journalsFile(), readFile(QStringLiteral(HALVANE_JOURNAL_TEST_DATA "/motor-journals-v1.json")));
             writeFile(testsupport::journalsFile() + QStringLiteral(".log"), QByteArray());
             writeFile(testsupport::journalsFile() + QStringLiteral(".halvane-save-Jr4Nl1"), QByteArray(4096, '{'));
         },
         {}, [](const QString& text) { EXPECT_TRUE(text.contains(QStringLiteral("Put back as they were"))) << text.toStdString(); },
         [] { EXPECT_FALSE(QFile::exists(testsupport::journalsFile() + QStringLiteral(".halvane-save-Jr4Nl1"))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        dialogs.shown.clear();
        {
            FaultyFileCalls faults;
            if (c.faults) c.faults(faults);
            testsupport::GuiThreadFileCalls calls;
            ASSERT_TRUE(PROJECT::Main(QString(), onConnect.registry()))
                << (dialogs.shown.empty() ? std::string() : dialogs.shown.back().text.toStdString());
            ASSERT_NE(findMainWindow(), nullptr) << "the program runs on";
            for (int i = 0; i < 20; ++i) {
                clock.clock.advanceMs(50);
                QApplication::processEvents();
            }
            EXPECT_GT(calls.seen(), 0) << "the start's files went through the calls";
            const QStringList writes = calls.diskWaits();
            EXPECT_TRUE(writes.isEmpty()) << writes.join(u'\n').toStdString();
            if (c.told) {
                ASSERT_EQ(dialogs.shown.size(), 1u);
                c.told(dialogs.shown[0].text);
            } else {
                EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front().text.toStdString();
            }
            flushWorkers();
        }
        if (c.after) c.after();
        end();
    }
}

// The start's removal of a killed copy's leftovers runs on the worker that writes each file, or on
// the shared worker for the user's files, and nothing waits for it: a save of the same file handed
// over right after it, on every writer, runs after it. The removal is held a while; a save that ran
// meanwhile would make its temporary file first (and a removal listing the folder then would take
// that file from under the save). The save keeps its new file, the user's own copy stays.
TEST(StartupCleanupOrder, ASaveHandedOverRightAfterTheRemovalRunsAfterIt) {
    QTemporaryDir dir;
    const QString registryBefore = RegistryHive::folder();
    RegistryHive::setFolder(dir.filePath(QStringLiteral("registry")));
    netlib::XmlRegStore store;
    store.Open(QStringLiteral("Cleanup"), dir.filePath(QStringLiteral("settings")));
    const auto setUserValue = [] {
        const platform::winreg::RegistryHive::WriteBehind behind; // as the scope writes its settings
        platform::winreg::HKEY key = 0;
        ASSERT_EQ(platform::winreg::RegCreateKeyExA(platform::winreg::HKEY_CURRENT_USER, "CleanupOrder", 0, nullptr, 0,
                                                    platform::winreg::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  platform::winreg::ERROR_SUCCESS);
        const char value[] = "new";
        EXPECT_EQ(platform::winreg::RegSetValueExA(key, "v", 0, platform::winreg::REG_SZ,
                                                   reinterpret_cast<const platform::winreg::BYTE*>(value), sizeof value),
                  platform::winreg::ERROR_SUCCESS);
        platform::winreg::RegCloseKey(key);
    };
    const struct {
        const char* what;
        QString file;
        std::function<void()> save;
        QByteArray saved; ///< in the file once saved
        bool journaled;   ///< a user's file: the killed save is named in the journal
    } cases[] = {
        {"the settings (their store's worker)", store.FilePath(),
         [&] { store.SetValue(QStringLiteral("CleanupOrder"), QStringLiteral("new")); }, "CleanupOrder", false},
        {"the registry's user file (the hive's writer)", RegistryHive::userFile(), setUserValue, "CleanupOrder", false},
        {"the registry's machine file (the installer's step)", RegistryHive::machineFile(),
         [] {
             EXPECT_TRUE(RegistryHive::installMachineValue("SOFTWARE\\CleanupOrder", QByteArray(),
                                                           platform::winreg::REG_SZ, QByteArray("new", 4)));
         },
         "CleanupOrder", false},
        {"a user's file (the shared worker)", dir.filePath(QStringLiteral("axis.mtr")),
         [&] {
             int error = 0;
             QString why;
             EXPECT_TRUE(platform::writeWholeWaiting(dir.filePath(QStringLiteral("axis.mtr")), "new", error, why,
                                                     {.userFile = true}))
                 << why.toStdString();
         },
         "new", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString leftover = c.file + QStringLiteral(".halvane-save-kQzPwX");
        const QString backup = c.file + QStringLiteral(".backup");
        writeFile(leftover, QByteArray(4096, '<'));
        writeFile(backup, "the user's");
        if (c.journaled) journalSave(c.file, leftover);
        {
            SlowRemoval calls(c.file, leftover);
            PROJECT::RemoveInterruptedSaves(&store);
            c.save();
            store.Flush();
            RegistryHive::flush();
            platform::FileWorker::shared().flush();
            EXPECT_EQ(calls.events().join(u'\n').toStdString(),
                      "the leftover removed\na temporary file of the save made");
        }
        EXPECT_FALSE(QFile::exists(leftover));
        EXPECT_EQ(readFile(backup), QByteArray("the user's"));
        EXPECT_TRUE(readFile(c.file).contains(c.saved)) << readFile(c.file).toStdString();
    }
    RegistryHive::setFolder(registryBefore);
}
