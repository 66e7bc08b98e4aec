// The motors' journals' file at its edges: a damaged line changes nothing; what the start tells
// of a damaged or unwritable journal is what it put back or would put back; a lock file removed
// while its copy runs still keeps the journal for that copy; a record that fails adds no file per
// failure and is named with its reason; the first record after nothing was held is made by the
// writer thread; a failure that repeats is traced once.

#include "PanelTestHost.h"
#include "halvane/journal/JournalFile.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "platform/DebugOutput.h"
#include "support/FaultyFileCalls.h"
#include "support/JournalOnDisk.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using halvane::JournalFile;
using halvane::MotorJournal;
using halvane::MotorJournals;
using testsupport::FaultyFileCalls;

void write(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

/// The journals' files beside path, by name, and their contents.
std::map<QString, QByteArray> filesBeside(const QString& path) {
    std::map<QString, QByteArray> out;
    const QFileInfo info(path);
    for (const QString& name : info.dir().entryList({info.fileName() + u'*'}, QDir::Files)) {
        QFile f(info.dir().filePath(name));
        if (f.open(QIODevice::ReadOnly)) out[name] = f.readAll();
    }
    return out;
}

/// A journal's files written by hand: one motor, its items parameters "P<n>" labelled so.
struct Journal {
    QString motor;
    double serial;
    QByteArray item(int n, double value) const {
        return QStringLiteral(R"({"key":"P%1","label":"P%1","value":%2,"result":false,"returning":false,)"
                              R"("kind":"parameter","number":%1,"field":"","a":0,"b":0})")
            .arg(n)
            .arg(value, 0, 'g', 15)
            .toUtf8();
    }
    QByteArray snapshot(const std::vector<std::pair<int, double>>& items) const {
        QByteArray list;
        for (const auto& [n, v] : items)
            list += (list.isEmpty() ? "" : ",\n") + item(n, v);
        return QStringLiteral(
                   R"({"format":"halvane-motor-journal","version":1,"motors":[)"
                   "\n"
                   R"({"motor":"%1","serial":%2,"name":"Axis A","procedure":"an auto-tune run","items":[)")
                   .arg(motor)
                   .arg(serial, 0, 'f', 0)
                   .toUtf8() +
               list + "]}]}\n";
    }
    QByteArray naming() const {
        return QStringLiteral(R"({"motor":"%1","serial":%2,"name":"Axis A","procedure":"an auto-tune run",)")
            .arg(motor)
            .arg(serial, 0, 'f', 0)
            .toUtf8();
    }
    QByteArray hold(int n, double value) const { return naming() + R"("hold":)" + item(n, value) + "}\n"; }
    QByteArray drop(const QByteArray& keys) const { return naming() + R"("drop":[)" + keys + "]}\n"; }
};

const Journal kJournal{QStringLiteral("COM3 node 0"), 1234};

/// "P<n>=<value>" of every item of motors, in their order, with the motor's names first.
QStringList described(const std::vector<JournalFile::Motor>& motors) {
    QStringList out;
    for (const JournalFile::Motor& m : motors) {
        out << QStringLiteral("%1 serial %2 name %3 procedure %4")
                   .arg(m.key, m.serial ? QString::number(*m.serial, 'f', 0) : QStringLiteral("-"), m.name,
                        m.procedure);
        for (const JournalFile::Entry& e : m.items)
            out << QStringLiteral("%1=%2").arg(e.key).arg(e.value);
    }
    return out;
}

TEST(JournalDamagedLine, ChangesNothingOfWhatTheLinesBeforeItGave) {
    // Each damaged line between a hold before it and one after it: the journal read is what the
    // snapshot and the line before gave, the motor still named as they named it.
    const QByteArray naming9999 =
        R"({"motor":"COM3 node 0","serial":9999,"name":"Another","procedure":"something else",)";
    const struct {
        const char* what;
        QByteArray line;
    } cases[] = {
        {"a hold naming serial 9999 whose item has a parameter number with a fraction",
         naming9999 + R"("hold":)" + kJournal.item(4, 8).replace("\"number\":4", "\"number\":4.5") + "}\n"},
        {"a hold naming serial 9999 whose item has an unknown kind",
         naming9999 + R"("hold":)" + kJournal.item(4, 8).replace("\"parameter\"", "\"gearbox\"") + "}\n"},
        {"a drop whose second key is no text", kJournal.drop(R"("P1",7,"P296")")},
        {"a drop naming serial 9999 whose last key is no text",
         naming9999 + R"("drop":["P1","P296",null]})" + "\n"},
        {"a line that is a hold and a drop",
         kJournal.naming() + R"("hold":)" + kJournal.item(3, 9) + R"(,"drop":["P1"]})" + "\n"},
        {"a hold without its motor's key", R"({"serial":1234,"hold":)" + kJournal.item(3, 9) + "}\n"},
    };
    const QStringList expected{
        QStringLiteral("COM3 node 0 serial 1234 name Axis A procedure an auto-tune run"),
        QStringLiteral("P1=26000"), QStringLiteral("P296=6000"), QStringLiteral("P2=7")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("motor-journals.json"));
        write(path, kJournal.snapshot({{1, 26000}, {296, 6000}}));
        write(path + QStringLiteral(".log.1"), kJournal.hold(2, 7) + c.line + kJournal.hold(6, 44));
        QStringList notices;
        EXPECT_EQ(described(JournalFile(path).read(notices)).join(u'|'), expected.join(u'|'));
        ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
        EXPECT_TRUE(notices.first().contains(QStringLiteral("could not be used (line 2")))
            << notices.first().toStdString();
    }
}

class JournalNotices : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        motor = Journal{MotorJournals::keyOf(*node()), node()->Param(59)->Value()->DblValue()};
    }
    QString path() const { return dir.filePath(QStringLiteral("motor-journals.json")); }
    netlib::PhysDriveObj* node() const { return host.node(1); }
    double value(int n) const { return node()->Param(n)->Value()->DblValue(); }
    /// A start of the program on the files: what it puts back lands; its notices.
    QStringList start(std::unique_ptr<MotorJournals>& journals) {
        journals = std::make_unique<MotorJournals>(path());
        journals->meet({node()});
        for (int i = 0; i < 20 && journals->waitingMotors() > 0; ++i) {
            host.ticks(1);
            journals->tick();
        }
        EXPECT_EQ(journals->waitingMotors(), 0u);
        return journals->takeNotices();
    }
    /// Runs body on fresh journals in the folder whose record fails by fault, with the error
    /// output's lines gathered in traced; what body held ends, and the folder is emptied.
    void onAFailingRecord(
        const FaultyFileCalls::Fault& fault,
        const std::function<void(MotorJournals&, MotorJournal&, const QStringList& traced)>& body) {
        QStringList traced;
        platform::DebugOutput::setSink([&](const QString& line) { traced << line; });
        {
            FaultyFileCalls disk; // outlives the journals' writer thread, which calls it
            MotorJournals journals(path());
            journals.flush();
            disk.add(fault);
            MotorJournal& j = journals.of(*node());
            body(journals, j, traced);
            j.end(MotorJournal::End::Error);
        }
        platform::DebugOutput::setSink({});
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }

    QTemporaryDir dir;
    testsupport::PanelTestHost host;
    Journal motor;
};

/// The labels a notice lists under head, "- <label>: <value>" one a line.
QStringList listedUnder(const QString& notice, const QString& head) {
    QStringList out;
    bool in = false;
    for (const QString& line : notice.split(u'\n')) {
        if (!line.startsWith(QStringLiteral("- ")))
            in = line.startsWith(head);
        else if (in)
            out << line.mid(2).section(QStringLiteral(": "), 0, 0);
    }
    return out;
}

TEST_F(JournalNotices, ADamagedRecordNamesOnlyWhatWasNotPutBack) {
    // The procedure's values in the motor.
    for (const auto& [n, v] :
         std::map<int, double>{{1, 15000}, {296, 2400}, {4, 100}, {10, 400}, {5, 1500}, {6, 8000}, {49, 5}})
        node()->Param(n)->Value()->setDblValue(v);
    const std::map<int, double> before{{1, 26000}, {4, 150}, {10, 500}, {296, 6000}};
    write(path(), motor.snapshot({{1, 26000}, {296, 6000}}));
    // Before the damaged line: P4 and P10 (put back). After it: P5, a P296 held already (put back,
    // with the snapshot's value), P6, and P49 held and dropped again (nothing to put back).
    write(path() + QStringLiteral(".log.1"), motor.hold(4, 150) + motor.hold(10, 500) +
                                                 "{\"motor\": damaged\n" + motor.hold(5, 2000) +
                                                 motor.hold(296, 1));
    write(path() + QStringLiteral(".log.2"), motor.hold(6, 9000) + motor.hold(49, 7) + motor.drop("\"P49\""));
    std::unique_ptr<MotorJournals> journals;
    const QStringList notices = start(journals);
    ASSERT_EQ(notices.size(), 2) << notices.join(u"\n\n").toStdString();
    const QString damaged = notices.filter(QStringLiteral("could not be used")).value(0);
    const QString putBack = notices.filter(QStringLiteral("The program ended during")).value(0);
    for (const auto& [n, v] : before)
        EXPECT_EQ(value(n), v) << "P" << n << " put back";
    const QStringList back = listedUnder(putBack, QStringLiteral("Put back as they were"));
    EXPECT_EQ(back.size(), int(before.size())) << putBack.toStdString();
    // Every setting the damaged notice names is not back; none of those put back is named there.
    for (const QString& label : back)
        EXPECT_FALSE(damaged.contains(QRegularExpression(QStringLiteral("\\b%1 = ").arg(label))))
            << label.toStdString() << " is back: " << damaged.toStdString();
    for (const auto& [n, v] : std::map<int, double>{{5, 2000}, {6, 9000}}) {
        EXPECT_TRUE(damaged.contains(QStringLiteral("P%1 = %2").arg(n).arg(v))) << damaged.toStdString();
        EXPECT_NE(value(n), v) << "P" << n << " not put back";
    }
    EXPECT_FALSE(damaged.contains(QStringLiteral("P49 = "))) << "dropped again: " << damaged.toStdString();
    EXPECT_TRUE(damaged.contains(QStringLiteral("Axis A (%1)").arg(motor.motor))) << damaged.toStdString();
}

TEST_F(JournalNotices, AStartInAFolderThatCannotBeWrittenListsWhatWouldGoBack) {
    node()->Param(296)->Value()->setDblValue(2400);
    const struct {
        const char* what;
        QByteArray record;
        const char* wouldGoBack; ///< what the notice lists; null: no such notice, the journal's own
    } cases[] = {
        {"a value the record dropped is not listed", motor.drop("\"P1\"") + motor.hold(2, 7),
         "P296 = 6000, P2 = 7"},
        {"everything dropped: nothing would go back", motor.drop("\"P1\",\"P296\""), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(path(), motor.snapshot({{1, 26000}, {296, 6000}}));
        write(path() + QStringLiteral(".log.1"), c.record);
        const auto files = filesBeside(path());
        FaultyFileCalls disk;
        disk.readOnly();
        std::unique_ptr<MotorJournals> journals;
        const QStringList notices = start(journals);
        ASSERT_EQ(notices.size(), 1) << notices.join(u"\n\n").toStdString();
        if (c.wouldGoBack) {
            EXPECT_TRUE(notices.first().contains(QStringLiteral("was not taken in")))
                << notices.first().toStdString();
            EXPECT_TRUE(notices.first().contains(
                QStringLiteral("Axis A (%1): %2").arg(motor.motor, QLatin1String(c.wouldGoBack))))
                << notices.first().toStdString();
        } else {
            EXPECT_TRUE(notices.first().startsWith(QStringLiteral("The motor journal cannot be written in")))
                << notices.first().toStdString();
        }
        EXPECT_FALSE(notices.first().contains(QStringLiteral("26000"))) << notices.first().toStdString();
        EXPECT_EQ(value(296), 2400) << "nothing put back";
        journals.reset();
        EXPECT_EQ(filesBeside(path()), files) << "the files as they were";
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }
}

TEST_F(JournalNotices, AfterAPutBackWhoseFilesCouldNotBeRemovedTheNextStartDoesNotOfferItAgain) {
    write(path(), motor.snapshot({{296, 6000}}));
    node()->Param(296)->Value()->setDblValue(2400); // the procedure's value
    std::unique_ptr<MotorJournals> journals;
    {
        // The folder turns unremovable after the start's check: put back, then the files stay.
        FaultyFileCalls disk;
        journals = std::make_unique<MotorJournals>(path());
        disk.add({FaultyFileCalls::Call::Remove, EACCES});
        journals->meet({node()});
        for (int i = 0; i < 20 && journals->waitingMotors() > 0; ++i) {
            host.ticks(1);
            journals->tick();
        }
        ASSERT_EQ(value(296), 6000);
        journals->flush();
        journals.reset();
        EXPECT_TRUE(QFile::exists(path())) << "could not be removed";
    }
    node()->Param(296)->Value()->setDblValue(4321); // the user's edit since
    FaultyFileCalls disk;
    disk.readOnly();
    const QStringList notices = start(journals);
    ASSERT_EQ(notices.size(), 1) << notices.join(u"\n\n").toStdString();
    EXPECT_FALSE(notices.first().contains(QStringLiteral("P296")))
        << "put back already: " << notices.first().toStdString();
    EXPECT_FALSE(notices.first().contains(QStringLiteral("then go back"))) << notices.first().toStdString();
    EXPECT_EQ(value(296), 4321);
    journals.reset(); // its writer thread calls disk's calls: ended before disk goes
}

TEST_F(JournalNotices, ALockFileRemovedWhileItsCopyRunsKeepsTheJournalForThatCopy) {
    MotorJournals first(path());
    MotorJournal& j = first.of(*node());
    j.hold(*node()->Param(296));
    first.flush();
    const QString lock = dir.filePath(QStringLiteral("motor_journals_json.lock"));
    ASSERT_TRUE(QFile::exists(lock));
    ASSERT_TRUE(QFile::remove(lock)); // a clean-up tool, a user
    const auto files = filesBeside(path());
    ASSERT_FALSE(files.empty());
    {
        MotorJournals second(path());
        const QStringList told = second.takeNotices();
        ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told.first().contains(QStringLiteral("is in use by another copy of the program")))
            << told.first().toStdString();
        EXPECT_EQ(second.waitingMotors(), 0u) << "takes nothing in";
        EXPECT_NE(second.unwritable(), QString()) << "starts nothing";
        second.flush();
    }
    EXPECT_EQ(filesBeside(path()), files) << "the first copy's files as they were";
    // The first copy's next snapshot takes the lock file again: a copy started then is refused for
    // the lock file itself, naming the first.
    j.hold(*node()->Param(295));
    first.flush();
    ASSERT_TRUE(QFile::exists(lock));
    MotorJournals third(path());
    const QStringList told = third.takeNotices();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(QStringLiteral("(process %1)").arg(QCoreApplication::applicationPid())))
        << told.first().toStdString();
    j.end(MotorJournal::End::Error);
}

TEST_F(JournalNotices, TheJournalsFolderRenamedWhileItsCopyRunsLetsNoSecondCopyInAndTheFirstGoesOnAtThePath) {
    const QString folder = dir.filePath(QStringLiteral("data"));
    const QString at = QDir(folder).filePath(QStringLiteral("motor-journals.json"));
    MotorJournals first(at);
    MotorJournal& j = first.of(*node());
    j.hold(*node()->Param(296));
    first.flush();
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral("-renamed")));
    {
        // A copy started at the path finds a new folder there: it is not let in.
        MotorJournals second(at);
        const QStringList told = second.takeNotices();
        ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told.first().contains(QStringLiteral("is in use by another copy of the program")))
            << told.first().toStdString();
        EXPECT_NE(second.unwritable(), QString()) << "starts nothing";
        second.flush();
    }
    // The first copy's next snapshot locks the folder now at the path and holds everything there: a
    // start after it finds what it holds.
    j.hold(*node()->Param(295));
    first.flush();
    EXPECT_EQ(first.unwritable(), QString());
    QFile snapshot(at);
    ASSERT_TRUE(snapshot.open(QIODevice::ReadOnly));
    const QByteArray text = snapshot.readAll();
    EXPECT_TRUE(text.contains("\"P296\"") && text.contains("\"P295\"")) << text.toStdString();
    MotorJournals third(at);
    const QStringList told = third.takeNotices();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(QStringLiteral("(process %1)").arg(QCoreApplication::applicationPid())))
        << told.first().toStdString();
    j.end(MotorJournal::End::Error);
}

/// The calls on the journal's record files: which thread made one (an open that creates, or the
/// naming of a file made without a name).
class RecordCalls : public platform::FileCalls {
public:
    RecordCalls() {
        m_before = platform::FileCalls::set(this); // once every member is made: calls may come at once
    }
    ~RecordCalls() override { platform::FileCalls::set(m_before); }
    int open(const QByteArray& path, int flags, mode_t mode) override {
        if ((flags & O_CREAT) && path.contains(".log.")) note(QStringLiteral("open "), path);
        return platform::FileCalls::open(path, flags, mode);
    }
    int linkUnnamed(int fd, const QByteArray& path) override {
        note(QStringLiteral("link "), path);
        return platform::FileCalls::linkUnnamed(fd, path);
    }
    /// The calls made on the calling thread since the last take ("open <file name>").
    QStringList takeHere() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        QStringList out;
        for (const auto& [thread, call] : m_calls)
            if (thread == std::this_thread::get_id()) out << call;
        m_calls.clear();
        return out;
    }

private:
    void note(const QString& call, const QByteArray& path) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.emplace_back(std::this_thread::get_id(),
                             call + QFileInfo(QFile::decodeName(path)).fileName());
    }
    platform::FileCalls* m_before = nullptr;
    std::mutex m_mutex;
    std::vector<std::pair<std::thread::id, QString>> m_calls;
};

TEST_F(JournalNotices, TheFirstRecordAfterNothingWasHeldIsMadeByTheWriterAndNamedByTheFirstChange) {
    RecordCalls calls;
    MotorJournals journals(path());
    MotorJournal& j = journals.of(*node());
    journals.flush();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the first run" : "a run after the first ended");
        calls.takeHere();
        j.hold(*node()->Param(296));
        // The change is on the disk; this thread made no file for it, it named the one made ready.
        EXPECT_EQ(testsupport::journalContents(
                      testsupport::copyJournalFiles(path(), dir.filePath(QStringLiteral("copy/")))),
                  testsupport::journalHolds(j));
        const QStringList here = calls.takeHere();
        EXPECT_TRUE(here.filter(QStringLiteral("open ")).isEmpty()) << here.join(u' ').toStdString();
        EXPECT_EQ(here.filter(QStringLiteral("link ")).size(), 1) << here.join(u' ').toStdString();
        j.end(MotorJournal::End::Error);
        journals.flush();
        EXPECT_TRUE(filesBeside(path()).empty()) << "nothing held: no file";
    }
}

TEST_F(JournalNotices, ARecordThatFailsAddsNoFilePerFailureAndIsNamedWithItsReason) {
    const struct {
        const char* what;
        FaultyFileCalls::Fault fault;
        const char* why;
    } cases[] = {
        {"the disk is full",
         {FaultyFileCalls::Call::Write, ENOSPC, 0, QStringLiteral("\\.log\\.\\d+$")},
         "cannot write %1: No space left on device"},
        {"the record cannot be made",
         {FaultyFileCalls::Call::Create, EACCES, 0, QStringLiteral("\\.log\\.\\d+$")},
         "cannot make %1: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        onAFailingRecord(c.fault, [&](MotorJournals& journals, MotorJournal& j, const QStringList& traced) {
            const int params[] = {1, 4, 5, 6, 10, 23, 49, 102, 295, 296, 297, 298};
            // A hold whose line is not on the record holds nothing and is refused, each time.
            for (const int n : params)
                EXPECT_THROW(j.hold(*node()->Param(n)), MotorJournal::Refused) << "P" << n;
            const QString record = QDir::toNativeSeparators(path() + QStringLiteral(".log.1"));
            EXPECT_EQ(journals.unwritable().contains(QString::fromLatin1(c.why).arg(record)), true)
                << journals.unwritable().toStdString();
            EXPECT_LE(filesBeside(path()).size(), 2u) << "no record per failed append";
            EXPECT_EQ(traced.filter(QStringLiteral("MotorJournal.Save cannot")).size(), 1) << "traced once";
        });
    }
}

TEST_F(JournalNotices, ARefusedHoldNamesTheSettingItStoppedBefore) {
    // The refusal drops the item it names: the name must outlive it (read after the drop, it was
    // freed memory, and the user saw bytes of the journal's own line in its place).
    const struct {
        const char* what;
        std::function<void(MotorJournal&)> hold;
        const char* setting;
    } cases[] = {
        {"a parameter", [&](MotorJournal& j) { j.hold(*node()->Param(187)); }, "Polling Interval (P187)"},
        {"a bit field",
         [&](MotorJournal& j) { j.hold(*node()->Param(168)->Field(QStringLiteral("Optimizer Running"))); },
         "Optimizer Running"},
        {"several parameters in one write",
         [&](MotorJournal& j) {
             j.holdAll({node()->Param(296), node()->Param(298)});
         },
         "Position Gain (Kp, P296)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FaultyFileCalls::Fault full{FaultyFileCalls::Call::Write, ENOSPC, 0,
                                          QStringLiteral("\\.log\\.\\d+$")};
        onAFailingRecord(full, [&](MotorJournals&, MotorJournal& j, const QStringList& traced) {
            const QString expected =
                QStringLiteral("Stopped before changing %1: ").arg(QLatin1String(c.setting));
            try {
                c.hold(j);
                ADD_FAILURE() << "not refused";
            } catch (const MotorJournal::Refused& refused) {
                EXPECT_TRUE(refused.text().startsWith(expected)) << refused.text().toStdString();
                EXPECT_TRUE(QString::fromStdString(refused.what()).startsWith(expected)) << refused.what();
            }
            const QString line =
                QStringLiteral("MotorJournal.Hold %1 refused: ").arg(QLatin1String(c.setting));
            EXPECT_EQ(traced.filter(line).size(), 1) << traced.join(u'\n').toStdString();
        });
    }
}

TEST_F(JournalNotices, ASnapshotThatKeepsFailingIsTracedOnceNamingTheSnapshot) {
    QStringList traced;
    platform::DebugOutput::setSink([&](const QString& line) { traced << line; });
    {
        FaultyFileCalls disk; // outlives the journals' writer thread, which calls it
        MotorJournals journals(path());
        MotorJournal& j = journals.of(*node());
        j.hold(*node()->Param(296));
        journals.flush();
        disk.add({FaultyFileCalls::Call::Write, ENOSPC, 0,
                  QStringLiteral("motor-journals\\.json\\.halvane-save-[A-Za-z0-9]{6}$")});
        j.hold(*node()->Param(295));
        for (int period = 0; period < 20; ++period) {
            host.advanceClock(MotorJournals::kSnapshotMs);
            journals.flush();
            journals.takeNotices();
        }
        EXPECT_GE(disk.failures(), 10);
        const QStringList failed = traced.filter(QStringLiteral("not written"));
        EXPECT_EQ(failed.size(), 1) << traced.join(u'\n').toStdString();
        const QRegularExpression temporary(QStringLiteral("motor-journals\\.json\\.halvane-save-[A-Za-z0-9]{6}\\b"));
        EXPECT_FALSE(traced.join(u'\n').contains(temporary)) << traced.join(u'\n').toStdString();
        EXPECT_TRUE(journals.unwritable().contains(
            QStringLiteral("cannot write %1: No space left on device").arg(QDir::toNativeSeparators(path()))))
            << journals.unwritable().toStdString();
        j.end(MotorJournal::End::Error);
    }
    platform::DebugOutput::setSink({});
}

} // namespace
