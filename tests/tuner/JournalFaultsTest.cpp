// The motors' journal when its files fail: a full disk (during a run, at a snapshot, at the start
// after a kill), a read-only folder after a kill, a second copy of the program on the same folder,
// a damaged line in the record, the journal's helpers failing (setting a damaged file aside, removing
// a killed save's leftover, the lock file, making the folder), a record that cannot be written from a
// run's first change on, a disk that fills once the wizard's pages hold settings or at any tick of a
// run. In every case every writable parameter of both motors, live and after a power cycle, is what
// the user was told it would be, and the user hears of the fault.

#include "RestartFixture.h"
#include "support/FaultyFileCalls.h"
#include "support/GuiThreadFileCalls.h"
#include "support/WritableParams.h"

#include "halvane/journal/JournalEnded.h"
#include "halvane/tuner/RunControl.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"
#include "platform/FileWorker.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <cerrno>
#include <functional>
#include <random>

using namespace halvane;
using testsupport::FaultyFileCalls;
using testsupport::writableParams;

namespace {

using Table = std::vector<std::map<int, QString>>;

class JournalFaults : public tunertest::RestartFixture {
public:
    /// The journals' files now (names and contents), beside the lock.
    static std::map<QString, QByteArray> journalFiles() {
        std::map<QString, QByteArray> out;
        const QFileInfo file(MotorJournals::defaultPath());
        for (const QFileInfo& f : file.dir().entryInfoList({file.fileName() + QStringLiteral("*")}, QDir::Files)) {
            QFile in(f.filePath());
            if (in.open(QIODevice::ReadOnly)) out[f.fileName()] = in.readAll();
        }
        return out;
    }
    Table table() const {
        Table out;
        for (int i = 1; i <= nodes.size(); ++i)
            out.push_back(writableParams(*sim(i)));
        return out;
    }
    /// The program is killed: nothing it does on its way out reaches the motors.
    void kill() {
        hub()->setCablePulled(true);
        endProgram();
        hub()->setCablePulled(false);
        ASSERT_TRUE(runUntil([&] { return node()->IsOnline(); }, 10000));
    }
    /// What a started program puts back lands (the motor stopped, its alerts cleared).
    void settle() {
        ticks(10);
        node()->ClearNodeAlerts();
        node()->Motion()->NodeStop(248);
        ticks(10);
    }
    /// A change the run's journal records now: a setting it does not hold yet is held.
    void holdOneMore() {
        for (const auto& [n, v] : writableParams(*sim()))
            if (!journal().holds(MotorJournal::keyOfParam(n))) {
                journal().hold(*param(n));
                return;
            }
    }
    /// The run cancelled: it keeps nothing and puts everything back.
    void cancelRun() {
        tuner->CancelTuning();
        ASSERT_TRUE(runUntil([&] { return ended(); }, 20000));
        settle();
    }
    /// runEnded: P187 is 2000, as every end of a run leaves it (else as expected).
    void expectTable(const Table& expected, const char* when, bool runEnded = true) {
        SCOPED_TRACE(when);
        const Table now = table();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(QStringLiteral("motor %1").arg(i + 1).toStdString());
            testsupport::expectAllBackAsBefore(*sim(static_cast<int>(i) + 1), expected[i], now[i],
                                               testsupport::MayDiffer{{}, {}, runEnded && i == 0});
        }
    }
    /// Live, then after a power cycle of every motor (runEnded: as expectTable).
    void expectKept(const Table& expected, bool runEnded = true) {
        expectTable(expected, "live", runEnded);
        for (int i = 1; i <= nodes.size(); ++i)
            ASSERT_NO_FATAL_FAILURE(powerCycle(i));
        expectTable(expected, "after a power cycle", runEnded);
    }
    /// The journal's folder cannot be written (read-only): nothing is made, renamed or removed in it. The
    /// user's settings file, in another folder, can be.
    static void readOnlyJournalFolder(FaultyFileCalls& disk) {
        const QString folder =
            QRegularExpression::escape(QFileInfo(MotorJournals::defaultPath()).absolutePath());
        for (const auto call :
             {FaultyFileCalls::Call::Create, FaultyFileCalls::Call::Rename, FaultyFileCalls::Call::Remove})
            disk.add({call, EROFS, 0, QStringLiteral("^") + folder + u'/'});
    }
    /// The tuning wizard's Run (the monitor's Start the same): what the run holds, then its start.
    void runFromWizard() {
        halvane::TunerOptions& o = tuner->options();
        o.TuneTrqBias = o.TuneKvKp = o.TuneKiKnv = o.TuneKfa = o.TuneResonanceStroke = o.TuneKfv = o.TuneKfj =
            true;
        tuner->SaveTuning();
        tuner->StartTuning();
    }
    /// The journal's folder turns read-only (a file system remounted read-only after a disk error):
    /// nothing is made, written, synced, renamed or removed in it. files: only the journal's own files
    /// fail (the folder's check passes: it turned read-only right after it).
    static void journalFolderTurnsReadOnly(FaultyFileCalls& disk, bool files = false) {
        const QString on = files ? QStringLiteral("motor-journals\\.json")
                                 : QStringLiteral("^") +
                                       QRegularExpression::escape(QFileInfo(MotorJournals::defaultPath()).absolutePath()) +
                                       u'/';
        for (const auto call : {FaultyFileCalls::Call::Create, FaultyFileCalls::Call::Write, FaultyFileCalls::Call::Sync,
                                FaultyFileCalls::Call::Rename, FaultyFileCalls::Call::Remove})
            disk.add({call, EROFS, 0, on});
    }
    /// The user's settings file cannot be written either (a read-only home).
    void settingsReadOnly(FaultyFileCalls& disk) const {
        const QString on = QStringLiteral("^") + QRegularExpression::escape(QFileInfo(store.FilePath()).absolutePath()) + u'/';
        for (const auto call : {FaultyFileCalls::Call::Create, FaultyFileCalls::Call::Write, FaultyFileCalls::Call::Sync,
                                FaultyFileCalls::Call::Rename, FaultyFileCalls::Call::Remove})
            disk.add({call, EROFS, 0, on});
    }
    QString noticeWith(const QString& part) {
        for (const QString& n : tuner->journals().takeNotices())
            if (n.contains(part)) return n;
        return {};
    }
};

TEST_F(JournalFaults, EveryWritableParameterIsWhatTheUserWasToldUnderEachFault) {
    start();
    const std::pair<int, double> user[] = {{296, 6000}, {295, 4000}, {1, 15000}, {102, 15000000}};
    for (const auto& [n, v] : user)
        param(n)->Value()->setDblValue(v);
    ticks(2);
    const Table before = table();
    const QString folder = QDir::toNativeSeparators(QFileInfo(MotorJournals::defaultPath()).absolutePath());
    const QString cannotWrite = QStringLiteral("The motor journal cannot be written in %1").arg(folder);

    const struct {
        const char* what;
        std::function<void(JournalFaults&, FaultyFileCalls&)> act;
    } cases[] = {
        {"disk full during a run: told at once, no run starts, the run's end puts everything back",
         [&](JournalFaults& t, FaultyFileCalls& disk) {
             ASSERT_NO_FATAL_FAILURE(t.runToSearch());
             disk.diskFull();
             // A change of the run's whose line is not written is not made: nothing is held for it.
             const QStringList held = t.journal().heldKeys();
             EXPECT_THROW(t.holdOneMore(), MotorJournal::Refused);
             EXPECT_EQ(t.journal().heldKeys(), held);
             t.ticks(30); // what the run holds already it goes on changing, and the snapshots fail
             t.tuner->journals().flush();
             const std::size_t files = journalFiles().size();
             t.ticks(300); // and keep failing: no file is added for each try
             t.tuner->journals().flush();
             EXPECT_LE(journalFiles().size(), files);
             const QString told = t.noticeWith(cannotWrite);
             EXPECT_TRUE(told.contains(QStringLiteral("No space left on device"))) << told.toStdString();
             EXPECT_TRUE(told.contains(QStringLiteral("free space on that disk"))) << told.toStdString();
             EXPECT_TRUE(told.contains(QStringLiteral("could not be put back at the next start"))) << told.toStdString();
             EXPECT_EQ(t.noticeWith(cannotWrite), QString()) << "told once";
             ASSERT_NO_FATAL_FAILURE(t.cancelRun());
             t.tuner->StartTuning();
             EXPECT_TRUE(t.events.last().startsWith(QStringLiteral("StartRefused ") + cannotWrite))
                 << t.events.last().toStdString();
             EXPECT_TRUE(t.ended());
             t.expectKept(before);
             // Space again: the journal is written, and a run may start.
             disk.clear();
             t.tuner->journals().takeNotices();
             t.ticks(12);
             t.tuner->journals().flush();
             EXPECT_EQ(t.tuner->journals().unwritable(), QString());
         }},
        {"disk full at a snapshot, then killed: the snapshot before and its records put everything back",
         [&](JournalFaults& t, FaultyFileCalls& disk) {
             ASSERT_NO_FATAL_FAILURE(t.runToSearch());
             t.tuner->journals().flush();
             // Only the snapshot's own file fails (its temporary file beside it): the records are written.
             disk.add({FaultyFileCalls::Call::Write, ENOSPC, 0, QStringLiteral("motor-journals\\.json\\.halvane-save-[A-Za-z0-9]{6}$")});
             t.holdOneMore();
             t.ticks(30);
             t.tuner->journals().flush();
             EXPECT_GT(disk.failures(), 0);
             const QString told = t.noticeWith(cannotWrite);
             EXPECT_TRUE(told.contains(QStringLiteral("No space left on device"))) << told.toStdString();
             // The records hold every change: the settings would go back, and the notice says so.
             EXPECT_TRUE(told.contains(QStringLiteral("would still be put back at the next start")))
                 << told.toStdString();
             EXPECT_FALSE(told.contains(QStringLiteral("could not be put back"))) << told.toStdString();
             ASSERT_NO_FATAL_FAILURE(t.kill());
             disk.clear();
             t.newProgram();
             t.settle();
             EXPECT_NE(t.noticeWith(QStringLiteral("The program ended during an auto-tune run")), QString());
             t.expectKept(before);
         }},
        {"the sync of a record fails once, on the journal's writer thread: the journal counts as not written "
         "until a snapshot holds everything, and a kill after it puts everything back",
         [&](JournalFaults& t, FaultyFileCalls& disk) {
             ASSERT_NO_FATAL_FAILURE(t.runToSearch());
             t.tuner->journals().flush();
             // The records ("<journal>.log.N"), not the snapshot: the first sync of one after this fails.
             t.traces.clear();
             disk.add(FaultyFileCalls::nth(FaultyFileCalls::Call::Sync, 1, EIO,
                                           QStringLiteral("motor-journals\\.json\\.log")));
             // The hold's line goes into the record; the writer's sync of it fails. The change after
             // it is refused when the writer got there first, and made otherwise.
             try {
                 t.holdOneMore();
             } catch (const std::exception&) {
             }
             t.tuner->journals().flush();
             EXPECT_EQ(disk.failures(), 1);
             // The journal counts as not written until a snapshot holds everything again: the
             // failure is noted, told when it still holds, or its end when a snapshot came first.
             t.tuner->journals().takeNotices();
             const QRegularExpression noted(QStringLiteral("cannot be written in .*Input/output error|can be written again"));
             EXPECT_GE(t.traces.filter(noted).size(), 1) << t.traces.join(u'\n').toStdString();
             t.ticks(30);
             t.tuner->journals().flush();
             EXPECT_EQ(t.tuner->journals().unwritable(), QString()) << "a snapshot holds everything again";
             ASSERT_NO_FATAL_FAILURE(t.kill());
             disk.clear();
             t.newProgram();
             t.settle();
             EXPECT_NE(t.noticeWith(QStringLiteral("The program ended during an auto-tune run")), QString());
             t.expectKept(before);
         }},
        {"the folder's sync fails once after a snapshot's rename: the snapshot does not count, its records "
         "stay, the user is told, and a kill after it puts everything back",
         [&](JournalFaults& t, FaultyFileCalls& disk) {
             ASSERT_NO_FATAL_FAILURE(t.runToSearch());
             t.tuner->journals().flush();
             const QString folderPath =
                 QRegularExpression::escape(QFileInfo(MotorJournals::defaultPath()).absolutePath());
             t.traces.clear();
             disk.add(FaultyFileCalls::nth(FaultyFileCalls::Call::FolderSync, 1, EIO,
                                           QStringLiteral("^") + folderPath + QStringLiteral("$")));
             t.holdOneMore();
             t.ticks(30);
             t.tuner->journals().flush();
             EXPECT_EQ(disk.failures(), 1);
             // The snapshot did not count (the next one, synced, holds everything again).
             const QStringList told = t.traces.filter(QStringLiteral("not written: cannot sync the folder"));
             ASSERT_EQ(told.size(), 1) << t.traces.join(u'\n').toStdString();
             EXPECT_TRUE(told.first().contains(QStringLiteral("Input/output error"))) << told.first().toStdString();
             ASSERT_NO_FATAL_FAILURE(t.kill());
             disk.clear();
             t.newProgram();
             t.settle();
             EXPECT_NE(t.noticeWith(QStringLiteral("The program ended during an auto-tune run")), QString());
             t.expectKept(before);
         }},
        {"disk full at the start after a kill: put back all the same, and never again",
         [&](JournalFaults& t, FaultyFileCalls& disk) {
             ASSERT_NO_FATAL_FAILURE(t.runToSearch());
             ASSERT_NO_FATAL_FAILURE(t.kill());
             disk.diskFull();
             t.newProgram();
             t.settle();
             const QStringList told = t.tuner->journals().takeNotices();
             EXPECT_EQ(told.filter(QStringLiteral("The program ended during an auto-tune run")).size(), 1)
                 << told.join(u'\n').toStdString();
             EXPECT_EQ(told.filter(cannotWrite).size(), 1) << told.join(u'\n').toStdString();
             t.tuner->journals().flush();
             EXPECT_EQ(journalFiles().size(), 0u) << "what went back is gone from the disk";
             disk.clear();
             // The user sets Kp; two more starts leave it.
             t.param(296)->Value()->setDblValue(4321);
             for (int start = 0; start < 2; ++start) {
                 t.newProgram();
                 t.settle();
                 EXPECT_EQ(t.tuner->journals().takeNotices(), QStringList());
             }
             EXPECT_EQ(t.value(296), 4321);
             t.param(296)->Value()->setDblValue(6000);
             t.ticks(2);
             t.expectKept(before);
         }},
        {"read-only folder after a kill: nothing taken in, the user's edit stays over two more starts and "
         "once the folder can be written, where it is named with both values",
         [&](JournalFaults& t, FaultyFileCalls& disk) {
             ASSERT_NO_FATAL_FAILURE(t.runToSearch());
             ASSERT_NO_FATAL_FAILURE(t.kill());
             const Table killed = t.table();
             const auto files = journalFiles();
             readOnlyJournalFolder(disk);
             t.newProgram();
             t.settle();
             const QString told = t.noticeWith(QStringLiteral("was not taken in"));
             EXPECT_TRUE(told.contains(QStringLiteral("Read-only file system"))) << told.toStdString();
             EXPECT_TRUE(told.contains(QStringLiteral("P296) = 6000"))) << "names the values: " << told.toStdString();
             // The user's edit is the user's: not refused, and not overwritten by the starts after it.
             t.param(296)->Value()->setDblValue(4321);
             t.ticks(2);
             for (int start = 0; start < 2; ++start) {
                 t.newProgram();
                 t.settle();
                 EXPECT_NE(t.noticeWith(QStringLiteral("was not taken in")), QString());
                 EXPECT_EQ(t.value(296), 4321);
                 t.tuner->StartTuning();
                 EXPECT_TRUE(t.ended()) << "no run on a journal that cannot be written";
             }
             Table edited = killed;
             edited[0][296] = QStringLiteral("4321");
             t.expectTable(edited, "as the kill left it, with the user's edit", false);
             EXPECT_EQ(journalFiles(), files) << "the files stay as the killed program left them";
             // Writable again: this copy, which left the files as they are, says to start the program again.
             disk.clear();
             t.ticks(12);
             t.tuner->StartTuning();
             EXPECT_TRUE(t.events.last().contains(QStringLiteral("and start the program again")))
                 << t.events.last().toStdString();
             // The next start puts back what the notice named, but not over the user's
             // edit made since the run was cut short: that stays, named with both values.
             t.newProgram();
             t.settle();
             const QStringList notices = t.tuner->journals().takeNotices();
             EXPECT_EQ(notices.filter(QStringLiteral("The program ended during an auto-tune run on")).size(),
                       2)
                 << "what went back, and what was left: " << notices.join(u'\n').toStdString();
             const QStringList changed = notices.filter(QStringLiteral("were changed after it ended"));
             ASSERT_EQ(changed.size(), 1) << notices.join(u'\n').toStdString();
             EXPECT_TRUE(changed.first().contains(QStringLiteral("- Position Gain (Kp, P296): 4321 (the "
                                                                 "procedure had left ")))
                 << changed.first().toStdString();
             EXPECT_TRUE(changed.first().contains(QStringLiteral("before the procedure: 6000)")))
                 << changed.first().toStdString();
             EXPECT_EQ(changed.first().count(QStringLiteral("\n- ")), 1) << "only the setting changed since";
             Table kept = before;
             kept[0][296] = QStringLiteral("4321");
             t.expectKept(kept);
             // Nothing is left to put back at the next start.
             t.newProgram();
             t.settle();
             EXPECT_EQ(t.tuner->journals().takeNotices(), QStringList());
             EXPECT_EQ(t.value(296), 4321);
             t.param(296)->Value()->setDblValue(6000);
             t.ticks(2);
         }},
        {"a second copy while the first runs, and while the first is paused: it leaves the journal alone",
         [&](JournalFaults& t, FaultyFileCalls&) {
             ASSERT_NO_FATAL_FAILURE(t.runToSearch());
             for (const bool paused : {false, true}) {
                 SCOPED_TRACE(paused ? "paused" : "running");
                 if (paused) {
                     t.tuner->PauseTuning();
                     t.ticks(10);
                     ASSERT_EQ(t.tuner->RunState(), 3);
                 }
                 t.tuner->journals().flush();
                 const auto files = journalFiles();
                 {
                     MotorJournals second;
                     const QStringList told = second.takeNotices();
                     ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
                     EXPECT_TRUE(told.first().startsWith(
                         QStringLiteral("The motor journal in %1 is in use by another copy of the program").arg(folder)))
                         << told.first().toStdString();
                     EXPECT_EQ(second.waitingMotors(), 0u) << "takes nothing in";
                     EXPECT_NE(second.unwritable(), QString()) << "starts nothing";
                     second.flush();
                 }
                 EXPECT_EQ(journalFiles(), files) << "the first copy's files as they were";
             }
             ASSERT_NO_FATAL_FAILURE(t.cancelRun());
             t.expectKept(before);
         }},
        {"a damaged line in the record: the snapshot goes back, the rest is named with its values",
         [&](JournalFaults& t, FaultyFileCalls&) {
             ASSERT_NO_FATAL_FAILURE(t.runToSearch());
             // A setting the run holds (it goes back, with the user's value) and one it does not.
             ASSERT_TRUE(t.journal().holds(MotorJournal::keyOfParam(23)));
             int notHeld = 0;
             for (const auto& [n, v] : writableParams(*t.sim()))
                 if (!notHeld && !t.journal().holds(MotorJournal::keyOfParam(n))) notHeld = n;
             ASSERT_NE(notHeld, 0);
             ASSERT_NO_FATAL_FAILURE(t.kill());
             const double serial = t.value(59);
             const QString motor = MotorJournals::keyOf(*t.node());
             QFile log(MotorJournals::defaultPath() + QStringLiteral(".log"));
             ASSERT_TRUE(log.open(QIODevice::Append));
             const auto hold = [&](int n, double v) {
                 return QStringLiteral(R"({"motor":"%1","serial":%2,"hold":{"key":"P%3","label":"P%3","value":%4,)"
                                       R"("result":false,"returning":false,"kind":"parameter","number":%3,"field":"","a":0,"b":0}})")
                            .arg(motor)
                            .arg(serial, 0, 'f', 0)
                            .arg(n)
                            .arg(v)
                            .toUtf8() +
                        '\n';
             };
             log.write(hold(296, 1) + "{\"motor\": damaged\n" + hold(23, 777) + hold(notHeld, 777));
             log.close();
             t.newProgram();
             t.settle();
             const QStringList told = t.tuner->journals().takeNotices();
             EXPECT_EQ(told.filter(QStringLiteral("The program ended during an auto-tune run")).size(), 1)
                 << told.join(u'\n').toStdString();
             const QStringList damaged = told.filter(QStringLiteral("could not be used"));
             ASSERT_EQ(damaged.size(), 1) << told.join(u'\n').toStdString();
             EXPECT_TRUE(damaged.first().contains(QStringLiteral("P%1 = 777").arg(notHeld)))
                 << damaged.first().toStdString();
             // What goes back is not named as not put back: P23 goes back with the run's first value.
             EXPECT_FALSE(damaged.first().contains(QStringLiteral("P23 = ")))
                 << damaged.first().toStdString();
             const QString putBack = told.filter(QStringLiteral("The program ended during")).value(0);
             for (const QString& line : putBack.split(u'\n'))
                 if (line.startsWith(QStringLiteral("- ")))
                     EXPECT_FALSE(damaged.first().contains(line.mid(2).section(QStringLiteral(": "), 0, 0) +
                                                           QStringLiteral(" = ")))
                         << line.toStdString() << " went back: " << damaged.first().toStdString();
             t.expectKept(before);
         }},
        // The journal's own helpers go through the same file calls: setting a damaged file aside,
        // removing what a killed save left, the lock file, making the folder.
        {"a damaged record that cannot be set aside: nothing taken in, nothing written, told",
         [&](JournalFaults& t, FaultyFileCalls& disk) {
             ASSERT_NO_FATAL_FAILURE(t.runToSearch());
             ASSERT_NO_FATAL_FAILURE(t.kill());
             const Table killed = t.table();
             QFile log(MotorJournals::defaultPath() + QStringLiteral(".log"));
             ASSERT_TRUE(log.open(QIODevice::Append));
             log.write("{\"motor\": damaged\n");
             log.close();
             const auto files = journalFiles();
             disk.add({FaultyFileCalls::Call::Rename, EACCES, 0, QStringLiteral("motor-journals\\.json")});
             t.newProgram();
             t.settle();
             const QStringList told = t.tuner->journals().takeNotices();
             EXPECT_EQ(told.filter(QStringLiteral("(could not be renamed)")).size(), 1)
                 << told.join(u'\n').toStdString();
             EXPECT_EQ(told.filter(QStringLiteral("a damaged file of it could not be set aside")).size(), 1)
                 << told.join(u'\n').toStdString();
             EXPECT_EQ(t.tuner->journals().waitingMotors(), 0u) << "nothing taken in";
             t.tuner->StartTuning();
             EXPECT_TRUE(t.ended()) << "no run on a journal whose damaged file stays in place";
             t.tuner->journals().flush();
             EXPECT_EQ(journalFiles(), files) << "the files as the killed program left them";
             t.expectTable(killed, "as the kill left it, as told", false);
             // Once it can be set aside, the next start puts back what the record before the damage holds.
             disk.clear();
             t.newProgram();
             t.settle();
             EXPECT_NE(t.noticeWith(QStringLiteral("The program ended during an auto-tune run")), QString());
             t.expectKept(before);
         }},
        {"what a killed snapshot left cannot be removed: the start goes on, and traces it",
         [&](JournalFaults& t, FaultyFileCalls& disk) {
             ASSERT_NO_FATAL_FAILURE(t.runToSearch());
             ASSERT_NO_FATAL_FAILURE(t.kill());
             const QString leftover = MotorJournals::defaultPath() + QStringLiteral(".halvane-save-Ab12Cd");
             {
                 QFile f(leftover);
                 ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                 f.write("{\"format\":\"halvane-motor-journal\",\"ver");
             }
             disk.add({FaultyFileCalls::Call::Remove, EACCES, 0, QStringLiteral("\\.halvane-save-Ab12Cd$")});
             t.traces.clear();
             t.newProgram();
             t.settle();
             EXPECT_EQ(t.traces.filter(QStringLiteral("Left %1").arg(leftover)).size(), 1)
                 << t.traces.join(u'\n').toStdString();
             EXPECT_NE(t.noticeWith(QStringLiteral("The program ended during an auto-tune run")), QString());
             t.expectKept(before);
             disk.clear();
             QFile::remove(leftover);
         }},
        {"the lock file cannot be made where other files can: the journal is left alone, and told",
         [&](JournalFaults& t, FaultyFileCalls& disk) {
             ASSERT_NO_FATAL_FAILURE(t.runToSearch());
             ASSERT_NO_FATAL_FAILURE(t.kill());
             const Table killed = t.table();
             const QString lock = QFileInfo(MotorJournals::defaultPath())
                                      .dir()
                                      .filePath(QStringLiteral("motor_journals_json.lock"));
             ASSERT_TRUE(QFile::remove(lock));
             const auto files = journalFiles();
             disk.add({FaultyFileCalls::Call::Create, EACCES, 0, QStringLiteral("\\.lock$")});
             t.newProgram();
             t.settle();
             const QString told = t.noticeWith(QStringLiteral("is not locked for this copy"));
             EXPECT_TRUE(told.contains(QStringLiteral("Permission denied"))) << told.toStdString();
             EXPECT_TRUE(told.contains(QDir::toNativeSeparators(lock)))
                 << "names the lock file: " << told.toStdString();
             t.tuner->StartTuning();
             EXPECT_TRUE(t.ended()) << "no run without the journal";
             t.tuner->journals().flush();
             EXPECT_EQ(journalFiles(), files);
             t.expectTable(killed, "as the kill left it", false);
             disk.clear();
             t.newProgram();
             t.settle();
             EXPECT_NE(t.noticeWith(QStringLiteral("The program ended during an auto-tune run")), QString());
             t.expectKept(before);
         }},
        {"the journal's folder cannot be made: told at once, no run starts until it can be",
         [&](JournalFaults& t, FaultyFileCalls& disk) {
             const QString journalFolder = QFileInfo(MotorJournals::defaultPath()).absolutePath();
             t.endProgram();
             ASSERT_TRUE(QDir(journalFolder).removeRecursively());
             disk.add({FaultyFileCalls::Call::Create, EACCES, 0,
                       QRegularExpression::escape(journalFolder) + u'$'});
             t.newProgram();
             t.ticks(12);
             t.tuner->journals().flush();
             const QString told = t.noticeWith(cannotWrite);
             EXPECT_TRUE(told.contains(QStringLiteral("cannot make the folder %1: Permission denied")
                                           .arg(QDir::toNativeSeparators(journalFolder))))
                 << told.toStdString();
             t.tuner->StartTuning();
             EXPECT_TRUE(t.events.last().startsWith(QStringLiteral("StartRefused ") + cannotWrite))
                 << t.events.last().toStdString();
             EXPECT_FALSE(QDir(journalFolder).exists());
             // It can be made again: the journal is written there, and a run may start.
             disk.clear();
             t.ticks(12);
             t.tuner->journals().flush();
             EXPECT_EQ(t.tuner->journals().unwritable(), QString());
             EXPECT_TRUE(QDir(journalFolder).exists());
             ASSERT_NO_FATAL_FAILURE(t.runToSearch());
             ASSERT_NO_FATAL_FAILURE(t.cancelRun());
             t.expectKept(before);
         }},
        {"read-only folder after a kill of a run in another operating mode than the user's: once the folder "
         "can be "
         "written, everything goes back but the user's edit made meanwhile, which alone is named",
         [&](JournalFaults& t, FaultyFileCalls& disk) {
             const auto mode = [&t] { return t.param(171)->Field(QStringLiteral("Operational Mode")); };
             mode()->setFieldVal(11);
             t.ticks(2);
             Table mine = t.table();
             ASSERT_NO_FATAL_FAILURE(t.runToSearch());
             ASSERT_EQ(mode()->FieldVal(), 20) << "the run's own mode";
             ASSERT_NO_FATAL_FAILURE(t.kill());
             readOnlyJournalFolder(disk);
             t.newProgram();
             t.settle();
             t.param(296)->Value()->setDblValue(4321);
             t.ticks(2);
             disk.clear();
             t.newProgram();
             t.settle();
             const QStringList changed =
                 t.tuner->journals().takeNotices().filter(QStringLiteral("were changed after it ended"));
             ASSERT_EQ(changed.size(), 1);
             EXPECT_EQ(changed.first().count(QStringLiteral("\n- ")), 1) << changed.first().toStdString();
             EXPECT_TRUE(changed.first().contains(QStringLiteral("- Position Gain (Kp, P296): 4321")))
                 << changed.first().toStdString();
             mine[0][296] = QStringLiteral("4321");
             t.expectKept(mine);
             mode()->setFieldVal(20);
             t.param(296)->Value()->setDblValue(6000);
             t.ticks(2);
         }},
        // A setting changes in a motor only once its hold is on the record: what follows fails the record
        // (and only it: the folder check writes elsewhere and passes) or the whole disk.
        {"the record cannot be written from the first change of the wizard's pages on: nothing is changed "
         "and no run starts, also after a kill",
         [&](JournalFaults& t, FaultyFileCalls& disk) {
             t.tuner->journals().flush();
             ASSERT_EQ(t.tuner->journals().unwritable(), QString());
             disk.add({FaultyFileCalls::Call::Write, ENOSPC, 0,
                       QStringLiteral("motor-journals\\.json\\.log\\.\\d+$")});
             // The area page's start gains (the first hold refused is raised: the wizard goes back a
             // page and says so), then (the file checked again meanwhile) Run.
             EXPECT_THROW(t.tuner->SetInitGains(), MotorJournal::Refused);
             EXPECT_TRUE(t.journal().empty()) << t.journal().heldKeys().join(u' ').toStdString();
             t.ticks(12);
             t.runFromWizard();
             EXPECT_TRUE(t.events.last().startsWith(QStringLiteral("StartRefused ") + cannotWrite))
                 << t.events.last().toStdString();
             EXPECT_TRUE(t.journal().empty()) << t.journal().heldKeys().join(u' ').toStdString();
             EXPECT_NE(t.noticeWith(cannotWrite), QString()) << "told";
             t.ticks(20);
             EXPECT_TRUE(t.ended());
             EXPECT_GT(disk.failures(), 0);
             t.expectKept(before);
             ASSERT_NO_FATAL_FAILURE(t.kill());
             disk.clear();
             t.newProgram();
             t.settle();
             t.expectKept(before);
         }},
        {"the disk fills once the wizard's pages hold settings: Run is refused, and Cancel or the next start "
         "after a kill puts them back",
         [&](JournalFaults& t, FaultyFileCalls& disk) {
             for (const bool killed : {false, true}) {
                 SCOPED_TRACE(killed ? "killed" : "cancelled");
                 t.tuner->SetInitGains();
                 t.ticks(12);
                 ASSERT_FALSE(t.journal().empty());
                 ASSERT_NE(t.table(), before) << "the start gains are in the motor";
                 disk.diskFull();
                 t.runFromWizard();
                 EXPECT_TRUE(t.events.last().startsWith(QStringLiteral("StartRefused ") + cannotWrite))
                     << t.events.last().toStdString();
                 t.ticks(20);
                 EXPECT_TRUE(t.ended());
                 if (killed) {
                     ASSERT_NO_FATAL_FAILURE(t.kill());
                     disk.clear();
                     t.newProgram();
                     t.settle();
                     EXPECT_NE(
                         t.noticeWith(QStringLiteral("The program ended during the tuning wizard's pages")),
                         QString());
                 } else {
                     ASSERT_NO_FATAL_FAILURE(t.cancelRun());
                     // Space again: the files say that nothing is held.
                     disk.clear();
                     t.tuner->journals().takeNotices();
                     t.ticks(12);
                     t.tuner->journals().flush();
                     EXPECT_EQ(journalFiles().size(), 0u);
                 }
                 t.expectKept(before);
             }
         }},
        {"the disk fills at a tick of a run: the run ends at its next change the journal cannot record and "
         "puts everything back; killed a while after, the next start puts everything back",
         [&](JournalFaults& t, FaultyFileCalls& disk) {
             std::mt19937 random(94);
             for (int trial = 0; trial < 4; ++trial) {
                 const int fullAt = std::uniform_int_distribution<int>(0, 600)(random);
                 const int killAfter = trial % 2 ? std::uniform_int_distribution<int>(1, 300)(random) : 0;
                 SCOPED_TRACE(testing::Message()
                              << "full at tick " << fullAt << ", killed " << killAfter << " after");
                 t.tuner->journals().flush();
                 ASSERT_EQ(t.tuner->journals().unwritable(), QString());
                 t.tuner->SetInitGains();
                 t.ticks(2);
                 t.runFromWizard();
                 ASSERT_FALSE(t.ended()) << t.events.last().toStdString();
                 t.ticks(fullAt);
                 disk.diskFull();
                 if (killAfter) {
                     t.ticks(killAfter);
                     ASSERT_NO_FATAL_FAILURE(t.kill());
                     disk.clear();
                     t.newProgram();
                 } else {
                     ASSERT_TRUE(t.runUntil([&] { return t.ended(); }, 600000));
                     EXPECT_TRUE(t.tuner->stopReason().contains(cannotWrite))
                         << t.tuner->stopReason().toStdString();
                     disk.clear();
                 }
                 t.settle();
                 t.expectKept(before);
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaultyFileCalls disk;
        newProgram();
        ticks(2);
        c.act(*this, disk);
        disk.clear();
        endProgram();
        removeJournalFiles();
    }
}

} // namespace

namespace {

/// The put-back of a procedure's end that its journal's files could not record, as a later start
/// finds it: a start that can write again sees files that still tell everything as held.
TEST_F(JournalFaults, AJournalWhoseEndTheFilesCouldNotRecordIsNeverPutBackAgainOverTheUsersLaterEdit) {
    start();
    const std::pair<int, double> user[] = {{296, 6000}, {295, 4000}, {1, 15000}, {102, 15000000}};
    for (const auto& [n, v] : user)
        param(n)->Value()->setDblValue(v);
    ticks(2);
    const Table before = table();
    const QString changedAfterEnd = QStringLiteral("These settings were changed after that end");

    /// The user sets Kp after the end, the program ends, and (the folder writable again) starts:
    /// Kp stays, named with what the end had left; nothing goes back again, also at the start after.
    const auto editThenWritableStart = [&](JournalFaults& t, FaultyFileCalls& disk, Table expected, double leftKp,
                                           bool readOnlyStartBetween) {
        t.param(296)->Value()->setDblValue(4321);
        t.ticks(2);
        if (readOnlyStartBetween) {
            t.newProgram();
            t.settle();
            const QString told = t.noticeWith(QStringLiteral("was not taken in"));
            EXPECT_FALSE(told.contains(QStringLiteral("P296) = "))) << "Kp would not go back: " << told.toStdString();
            EXPECT_EQ(t.value(296), 4321);
        }
        t.endProgram();
        EXPECT_NE(journalFiles().size(), 0u) << "the files still tell everything as held";
        disk.clear();
        t.newProgram();
        t.settle();
        const QStringList notices = t.tuner->journals().takeNotices();
        EXPECT_EQ(notices.filter(QStringLiteral("Put back as they were")), QStringList())
            << notices.join(u'\n').toStdString();
        const QStringList changed = notices.filter(changedAfterEnd);
        ASSERT_EQ(changed.size(), 1) << notices.join(u'\n').toStdString();
        EXPECT_TRUE(changed.first().contains(
            QStringLiteral("- Position Gain (Kp, P296): 4321 (the end of the procedure had left %1 in it)").arg(leftKp)))
            << changed.first().toStdString();
        EXPECT_EQ(changed.first().count(QStringLiteral("\n- ")), 1) << "only the setting changed since";
        expected[0][296] = QStringLiteral("4321");
        t.expectKept(expected);
        t.tuner->journals().flush();
        EXPECT_EQ(journalFiles().size(), 0u);
        t.newProgram();
        t.settle();
        EXPECT_EQ(t.tuner->journals().takeNotices(), QStringList());
        EXPECT_EQ(t.value(296), 4321);
        t.param(296)->Value()->setDblValue(6000);
        t.ticks(2);
    };

    const struct {
        const char* what;
        std::function<void(JournalFaults&, FaultyFileCalls&)> act;
    } cases[] = {
        {"the folder turns read-only during a run: the run is cancelled and puts everything back from memory",
         [&](JournalFaults& t, FaultyFileCalls& disk) {
             ASSERT_NO_FATAL_FAILURE(t.runToSearch());
             t.tuner->journals().flush();
             journalFolderTurnsReadOnly(disk);
             {
                 // What went back is kept beside the journal by the file workers, not the GUI thread
                 // (which writes only the journal's lines, to a file opened before).
                 const testsupport::GuiThreadFileCalls calls;
                 ASSERT_NO_FATAL_FAILURE(t.cancelRun());
                 for (const QString& call : calls.diskWaits())
                     EXPECT_TRUE(call.startsWith(QStringLiteral("write fd "))) << call.toStdString();
             }
             t.expectTable(before, "put back from memory");
             // Kept while the program runs (after the tick of the put-back, once the file worker has
             // written it): a kill from then on finds it.
             platform::FileWorker::shared().flush();
             EXPECT_TRUE(QFile::exists(JournalEnded::filePath(MotorJournals::defaultPath())));
             editThenWritableStart(t, disk, before, 6000, false);
         }},
        {"the same, with a start that cannot write between",
         [&](JournalFaults& t, FaultyFileCalls& disk) {
             ASSERT_NO_FATAL_FAILURE(t.runToSearch());
             t.tuner->journals().flush();
             journalFolderTurnsReadOnly(disk);
             ASSERT_NO_FATAL_FAILURE(t.cancelRun());
             editThenWritableStart(t, disk, before, 6000, true);
         }},
        {"the same with the settings file unwritable too (a read-only home): kept in the temporary folder",
         [&](JournalFaults& t, FaultyFileCalls& disk) {
             ASSERT_NO_FATAL_FAILURE(t.runToSearch());
             t.tuner->journals().flush();
             journalFolderTurnsReadOnly(disk);
             t.settingsReadOnly(disk);
             ASSERT_NO_FATAL_FAILURE(t.cancelRun());
             t.expectTable(before, "put back from memory");
             editThenWritableStart(t, disk, before, 6000, true);
         }},
        {"the folder turns read-only between a start's check of it and the removal of what it put back",
         [&](JournalFaults& t, FaultyFileCalls& disk) {
             ASSERT_NO_FATAL_FAILURE(t.runToSearch());
             ASSERT_NO_FATAL_FAILURE(t.kill());
             journalFolderTurnsReadOnly(disk, true);
             t.newProgram();
             t.settle();
             EXPECT_NE(t.noticeWith(QStringLiteral("The program ended during an auto-tune run")), QString());
             t.tuner->journals().flush();
             EXPECT_NE(journalFiles().size(), 0u) << "the files could not be removed";
             t.expectTable(before, "put back");
             editThenWritableStart(t, disk, before, 6000, false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaultyFileCalls disk;
        newProgram();
        ticks(2);
        c.act(*this, disk);
        disk.clear();
        endProgram();
        removeJournalFiles();
    }
}

/// A run that completes while the journal's folder turns read-only keeps its gains over the next start
/// that can write: the folder turns read-only once the run's last phase is under way and holds nothing
/// more (a hold then would stop the run instead).
TEST_F(JournalFaults, ARunThatCompletesAsTheFolderTurnsReadOnlyKeepsItsGainsOverTheNextWritableStart) {
    start();
    param(296)->Value()->setDblValue(6000);
    ticks(2);
    FaultyFileCalls disk;
    runFromWizard();
    const QString last = QString::fromLatin1(lastPhaseOf(tuner->options()).name) + QStringLiteral(": ");
    std::size_t held = 0;
    int steady = 0;
    bool readOnly = false;
    for (int tick = 0; tick < 40000 && !ended(); ++tick) {
        ticks(1);
        const std::size_t now = journal().heldKeys().size();
        steady = now == held ? steady + 1 : 0;
        held = now;
        if (!readOnly && steady > 20 && tuner->TuneStateEnumStr().startsWith(last)) {
            tuner->journals().flush();
            journalFolderTurnsReadOnly(disk);
            readOnly = true;
        }
    }
    ASSERT_TRUE(ended());
    ASSERT_TRUE(readOnly);
    ASSERT_EQ(tuner->stopReason(), QString()) << tuner->stopReason().toStdString();
    settle();
    ASSERT_GT(disk.failures(), 0) << "the end's lines could not be written";
    const Table tuned = table();
    ASSERT_NE(tuned[0].at(296), QStringLiteral("6000")) << "the run found its own Kp";
    endProgram();
    EXPECT_NE(journalFiles().size(), 0u) << "the files still tell the run's holds";
    disk.clear();
    debug.clear();
    newProgram();
    settle();
    // Nothing of it went back or waited to: the tuning log says neither.
    const QRegularExpression backTold(QStringLiteral("not back in the motor|taken back"),
                                      QRegularExpression::CaseInsensitiveOption);
    EXPECT_EQ(debug.filter(backTold), QStringList());
    EXPECT_EQ(tuner->journals().notBack(), QStringList());
    const QStringList notices = tuner->journals().takeNotices();
    EXPECT_EQ(notices, QStringList()) << "nothing put back, nothing changed since: " << notices.join(u'\n').toStdString();
    expectKept(tuned, false);
    tuner->journals().flush();
    EXPECT_EQ(journalFiles().size(), 0u);
}

} // namespace

namespace {

/// The lines of the heading of notice that starts with head, up to the next heading.
QStringList section(const QString& notice, const QString& head) {
    QStringList out;
    bool in = false;
    for (const QString& line : notice.split(u'\n')) {
        if (!line.startsWith(QStringLiteral("- "))) in = line.startsWith(head);
        else if (in) out << line;
    }
    return out;
}

/// A start that could not take the journal in keeps what the motor showed, and the start that takes it
/// in later leaves what was changed in between: a node reset or a power cycle in between changes what
/// some parameters show ("Optimizer Running" cleared, the move settings shown as kept), which is no
/// change of the user's. And the notice names the polling interval as the value every end of a run
/// writes, not as what it was before.
TEST_F(JournalFaults, ANodeResetOrAPowerCycleBetweenTwoStartsIsNoChangeOfTheUsers) {
    start();
    param(296)->Value()->setDblValue(6000);
    param(187)->Value()->setDblValue(0);
    ticks(2);
    const Table before = table();
    const struct {
        const char* what;
        std::function<void(JournalFaults&)> between;
    } cases[] = {
        {"a node reset", [](JournalFaults& t) {
             t.node()->ResetNode();
             ASSERT_TRUE(t.runUntil([&] { return t.node()->IsOnline() && t.node()->NodeState() != 8; }, 20000));
             t.ticks(10);
         }},
        {"a power cycle", [](JournalFaults& t) { ASSERT_NO_FATAL_FAILURE(t.powerCycle()); }},
        {"nothing", [](JournalFaults&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaultyFileCalls disk;
        newProgram();
        ticks(2);
        ASSERT_NO_FATAL_FAILURE(runToSearch());
        ASSERT_NO_FATAL_FAILURE(kill());
        readOnlyJournalFolder(disk);
        newProgram();
        settle();
        ASSERT_NE(noticeWith(QStringLiteral("was not taken in")), QString());
        ASSERT_NO_FATAL_FAILURE(c.between(*this));
        disk.clear();
        newProgram();
        settle();
        const QStringList notices = tuner->journals().takeNotices();
        EXPECT_EQ(notices.filter(QStringLiteral("were changed after it ended")), QStringList())
            << notices.join(u'\n').toStdString();
        const QStringList putBack = notices.filter(QStringLiteral("The program ended during an auto-tune run"));
        ASSERT_EQ(putBack.size(), 1) << notices.join(u'\n').toStdString();
        const QString pollingLabel = MotorJournal::labelOf(*param(187));
        EXPECT_EQ(section(putBack.first(), QStringLiteral("Put back as they were")).filter(pollingLabel), QStringList())
            << putBack.first().toStdString();
        EXPECT_EQ(section(putBack.first(), QStringLiteral("Set as every end of it leaves them")).filter(pollingLabel).size(),
                  1)
            << putBack.first().toStdString();
        expectKept(before);
        endProgram();
        removeJournalFiles();
    }
}

} // namespace

namespace {

/// A put-back that waits for the access level when the program ends is told at the next start, which
/// tries it again, though nothing of it lands yet; and again once it lands.
TEST_F(JournalFaults, APutBackStillWaitingForTheAccessLevelIsToldAtTheNextStart) {
    start();
    param(296)->Value()->setDblValue(6000);
    ticks(2);
    const Table before = table();
    ASSERT_NO_FATAL_FAILURE(runToSearch());
    node()->Adapter()->setAccessLevel(0);
    ASSERT_TRUE(runUntil([&] { return ended(); }, 60000));
    ticks(20);
    ASSERT_FALSE(journal().notBack().isEmpty());
    tuner->journals().takeNotices();
    endProgram();
    newProgram();
    ticks(20);
    const QStringList notices = tuner->journals().takeNotices();
    const QStringList waiting = notices.filter(QStringLiteral("The program ended during an auto-tune run"));
    ASSERT_EQ(waiting.size(), 1) << notices.join(u'\n').toStdString();
    EXPECT_TRUE(waiting.first().contains(QStringLiteral("Not back yet"))) << waiting.first().toStdString();
    EXPECT_TRUE(waiting.first().contains(QStringLiteral("the access level is too low"))) << waiting.first().toStdString();
    ticks(100);
    EXPECT_EQ(tuner->journals().takeNotices(), QStringList()) << "told once while it waits";
    node()->Adapter()->setAccessLevel(2);
    settle();
    EXPECT_EQ(tuner->journals().takeNotices().filter(QStringLiteral("Put back as they were")).size(), 1);
    expectKept(before);
}

} // namespace
