// Leftovers of atomic saves that a killed program never finished.

#include "platform/InterruptedSaves.h"
#include "platform/DebugOutput.h"
#include "platform/FileCalls.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <map>
#include <string>
#include <utility>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(InterruptedSaves, OnlyTheUnfinishedSavesOfTheGivenFilesAreRemoved) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        bool removed;
    } files[] = {
        {"Halvane.xml", false},
        {"Halvane.xml.halvane-save-AbC123", true},
        {"Halvane.xml.halvane-save-qWeRtY", true},
        {"registry-user.json.halvane-save-ZxCvBn", true}, // its first save never finished: no file yet
        // A user's names beside the files, however much they look like a temporary file.
        {"Halvane.xml.AbC123", false},
        {"Halvane.xml.backup", false},
        {"registry-user.json.before", false},
        {"Halvane.xml.181226", false},
        {"Halvane.xml.halvane-save-AbC12", false},
        {"Halvane.xml.halvane-save-AbC1234", false},
        {"Halvane.xml.halvane-save-Ab-123", false},
        {"Halvane.xml.halvane-save-AbC123.old", false},
        {"Halvane.xml.damaged-20261214-101010", false},
        {"Other.xml.halvane-save-AbCdEf", false}, // not one of the given files
        {"Halvane.xmlhalvane-save-AbCdEf", false},
        {"xHalvane.xml.halvane-save-AbCdEf", false},
    };
    for (const auto& f : files) {
        QFile file(dir.filePath(QString::fromLatin1(f.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    QStringList traced;
    platform::DebugOutput::setSink([&](const QString& line) { traced << line; });
    const QStringList removed = platform::InterruptedSaves::removeFor(
        {dir.filePath(QStringLiteral("Halvane.xml")), dir.filePath(QStringLiteral("registry-user.json"))});
    platform::DebugOutput::setSink({});
    for (const auto& f : files)
        EXPECT_EQ(QFile::exists(dir.filePath(QString::fromLatin1(f.name))), !f.removed) << f.name;
    EXPECT_EQ(removed.size(), 3);
    EXPECT_EQ(traced.size(), 3);
}

// The temporary name of a save fits the file system's limit on a name (255 bytes here) for any
// name the file dialogs accept, and is one the clean-up knows as a save's.
TEST(InterruptedSaves, ATemporaryNameFitsTheLimitOfANameAndCarriesTheMarker) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* what;
        QString name;
    } names[] = {
        {"short", QStringLiteral("axis.mtr")},
        {"235 bytes: the longest whole in the name", QString(231, u'a') + QStringLiteral(".mtr")},
        {"250 characters", QString(246, u'b') + QStringLiteral(".mtr")},
        {"255 characters", QString(251, u'c') + QStringLiteral(".mtr")},
        {"two bytes a character, 240 bytes", QString(118, QChar(0xE9)) + QStringLiteral(".mtr")},
        {"four bytes a character", QString::fromUcs4(std::u32string(60, U'\U0001F600').c_str(), 60) +
                                       QStringLiteral(".mtr")},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.what);
        const QString path = dir.filePath(n.name);
        const QString temp = platform::InterruptedSaves::temporaryName(path);
        const QString tempName = QFileInfo(temp).fileName();
        EXPECT_LE(QFile::encodeName(tempName).size(), 255);
        EXPECT_EQ(QFileInfo(temp).absolutePath(), QFileInfo(path).absolutePath());
        EXPECT_TRUE(tempName.contains(QLatin1String(platform::InterruptedSaves::kMarker)));
        EXPECT_TRUE(QString::fromUcs4(tempName.toUcs4().constData(), tempName.toUcs4().size()) == tempName)
            << "whole characters only";
        const qsizetype stem = tempName.lastIndexOf(QLatin1String(platform::InterruptedSaves::kMarker));
        EXPECT_TRUE(n.name.startsWith(tempName.left(stem)));
        if (QFile::encodeName(n.name).size() <= 235) {
            EXPECT_TRUE(platform::InterruptedSaves::isTemporaryOf(tempName, n.name));
        }
        // And a save of that name goes through.
        int error = 0;
        QString why;
        EXPECT_TRUE(platform::writeWhole(path, "saved", error, why, {.userFile = true})) << why.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{n.name});
        QFile::remove(path);
    }
}

namespace {

/// Calls f with the bytes of each write to the temporary file of a save of file (the file's name
/// and a dot), in place while it lives.
class AtEachWriteOf : public platform::FileCalls {
public:
    AtEachWriteOf(const QString& file, std::function<void(int fd, const void*, size_t)> f)
        : m_prefix(QFile::encodeName(platform::InterruptedSaves::temporaryName(file)).chopped(6)), m_f(std::move(f)) {
        m_before = platform::FileCalls::set(this); // once every member is made: calls may come at once
    }
    ~AtEachWriteOf() override { platform::FileCalls::set(m_before); }
    int open(const QByteArray& path, int flags, mode_t mode) override {
        const int fd = platform::FileCalls::open(path, flags, mode);
        if (path.startsWith(m_prefix)) m_fd = fd;
        return fd;
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        if (fd == m_fd) m_f(fd, data, size);
        return platform::FileCalls::write(fd, data, size);
    }

private:
    QByteArray m_prefix;
    std::function<void(int, const void*, size_t)> m_f;
    platform::FileCalls* m_before = nullptr;
    int m_fd = -1;
};

} // namespace

// A save of a user's file that a kill cut short: its journal entry stays, and
// the next start removes what the save left beside that file and nothing else.
TEST(InterruptedSaves, TheNextStartCleansBesideAUserFileWhoseSaveWasKilled) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString motorFile = dir.filePath(QStringLiteral("axisA.mtr"));
    {
        QFile f(motorFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the motor file as it was");
    }
    platform::InterruptedSaves::removeJournaled(); // an empty journal to start from
    const auto entries = [] {
        return QDir(platform::InterruptedSaves::journalFolder()).entryList(QDir::Files);
    };

    // A save in progress is in the journal; a finished one is gone from it.
    {
        qsizetype during = -1;
        AtEachWriteOf look(motorFile, [&](int, const void*, size_t) { during = entries().size(); });
        int error = 0;
        QString why;
        ASSERT_TRUE(platform::writeWhole(motorFile, "the new motor file", error, why, {.userFile = true}));
        EXPECT_EQ(during, 1);
    }
    EXPECT_TRUE(entries().isEmpty());

    // A child process is killed in the middle of its save (no destructor runs).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtEachWriteOf kill(motorFile, [](int fd, const void* data, size_t size) {
            [[maybe_unused]] const ssize_t half = ::write(fd, data, size / 2);
            ::_exit(0);
        });
        int error = 0;
        QString why;
        platform::writeWhole(motorFile, "the motor file that never was", error, why, {.userFile = true});
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "killed in the middle of the write";
    ASSERT_EQ(entries().size(), 1);

    // What such a save leaves: a part of the text under "<file>.halvane-save-XXXXXX"; beside
    // it a file of the same pattern that belongs to another file.
    const QStringList left =
        QDir(dir.path()).entryList({QStringLiteral("axisA.mtr.halvane-save-??????")}, QDir::Files);
    ASSERT_EQ(left.size(), 1);
    const QString leftover = dir.filePath(left[0]);
    const QString other = dir.filePath(QStringLiteral("axisB.mtr.halvane-save-Xy12Ab"));
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("copy");
    }
    const QStringList removed = platform::InterruptedSaves::removeJournaled();
    EXPECT_EQ(removed, QStringList{leftover});
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_TRUE(QFile::exists(motorFile));
    QFile kept(motorFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the new motor file")) << "the file the killed save was replacing";
    EXPECT_TRUE(entries().isEmpty());
}

namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

/// Every name in folder with its bytes.
std::map<QString, QByteArray> everything(const QString& folder) {
    std::map<QString, QByteArray> all;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        all[name] = bytesOf(QDir(folder).filePath(name));
    return all;
}

/// A child process saves path and is killed in the middle of its first write (no destructor runs).
void killedSaving(const QString& path, bool userFile) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtEachWriteOf kill(path, [](int fd, const void* data, size_t size) {
            [[maybe_unused]] const ssize_t half = ::write(fd, data, size / 2);
            ::kill(::getpid(), SIGKILL);
        });
        int error = 0;
        QString why;
        platform::writeWhole(path, "the text that never was", error, why, {.userFile = userFile});
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed in the middle of the write";
}

} // namespace

// The user's copies beside the program's files and beside a user's file whose save was killed
// ("axis.mtr.backup", "axis.mtr.181226", "Halvane.xml.backup"...) are the user's: a killed save
// and ten starts after it remove the killed saves' own files and nothing else, over every name in
// the folder. A user's file with a name as long as the dialogs accept is cleaned as well.
TEST(InterruptedSaves, TheUsersCopiesSurviveAKilledSaveAndTenStarts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    platform::InterruptedSaves::removeJournaled(); // an empty journal to start from
    const QString longName = QString(246, u'L') + QStringLiteral(".mtr");
    const QStringList names = {
        QStringLiteral("axis.mtr"), QStringLiteral("axis.mtr.backup"), QStringLiteral("axis.mtr.181226"),
        QStringLiteral("axis.mtr.AbC123"), QStringLiteral("axis.mtr.halvane-save-copy12.mtr"),
        QStringLiteral("Halvane.xml"), QStringLiteral("Halvane.xml.backup"), QStringLiteral("Halvane.xml.qWeRtY"),
        QStringLiteral("registry-user.json"), QStringLiteral("registry-user.json.before"),
        QStringLiteral("default.json"), QStringLiteral("default.json.backup"), QStringLiteral(".axis.mtr.swp"),
        longName, longName.left(200) + QStringLiteral(".backup"),
    };
    for (const QString& name : names) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's " + name.toUtf8());
    }
    const auto before = everything(dir.path());

    // Killed saves: a user's file, one with a long name, and a file of the program's own.
    for (const auto& [name, user] : {std::pair{QStringLiteral("axis.mtr"), true}, std::pair{longName, true},
                                     std::pair{QStringLiteral("Halvane.xml"), false}})
        ASSERT_NO_FATAL_FAILURE(killedSaving(dir.filePath(name), user));
    std::map<QString, QByteArray> left = everything(dir.path());
    QStringList leftovers;
    for (const auto& [name, bytes] : left)
        if (!before.count(name)) leftovers << name;
    ASSERT_EQ(leftovers.size(), 3) << leftovers.join(u' ').toStdString();

    for (int start = 0; start < 10; ++start) {
        SCOPED_TRACE(start);
        // What a start cleans: the program's own files by name, the user's by the journal.
        platform::InterruptedSaves::removeFor({dir.filePath(QStringLiteral("Halvane.xml")),
                                              dir.filePath(QStringLiteral("registry-user.json")),
                                              dir.filePath(QStringLiteral("default.json"))});
        platform::InterruptedSaves::removeJournaled();
        EXPECT_EQ(everything(dir.path()), before) << "every name of the user's with its bytes, and no leftover";
    }
}
