// A program killed during a run: the motor's journal is in a file of the user's data
// folder, so the next program puts back what the killed one held, live and over a
// power cycle. A damaged file is set aside and the journals start empty.

#include "RestartFixture.h"
#include "support/JournalOnDisk.h"
#include "support/WritableParams.h"

#include "halvane/tuner/RunControl.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <optional>

using namespace halvane;
using testsupport::writableParams;

namespace {

class KilledRun : public tunertest::RestartFixture {
public:
    static QStringList setAside() {
        const QFileInfo file(MotorJournals::defaultPath());
        return file.dir().entryList({file.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
    }
};

TEST_F(KilledRun, AProgramKilledDuringARunHasEveryWritableParameterPutBackByTheNextProgramAlsoOverAPowerCycle) {
    start();
    // A tuned motor with the user's E-stop deceleration.
    const std::pair<int, double> values[] = {{1, 15000}, {296, 6000}, {295, 4000}, {298, 3},  {297, 2},
                                             {10, 500},  {4, 150},    {5, 2000},   {6, 9000}, {49, 7},
                                             {102, 15000000}};
    for (const auto& [n, v] : values)
        param(n)->Value()->setDblValue(v);
    ticks(2);
    const std::map<int, QString> before = writableParams(*sim());
    const bool enabledBefore = node()->EnableReq();
    ASSERT_NO_FATAL_FAILURE(runToSearch());

    // The kill: nothing the program does on its way out reaches the motor.
    hub()->setCablePulled(true);
    endProgram();
    hub()->setCablePulled(false);
    ASSERT_TRUE(runUntil([&] { return node()->IsOnline(); }, 10000));
    ASSERT_NE(writableParams(*sim()), before) << "the run's test settings are in the motor";

    newProgram();
    ticks(10);
    node()->ClearNodeAlerts();
    node()->Motion()->NodeStop(248);
    ticks(10);
    EXPECT_FALSE(tuner->runControl().putBackPending());
    EXPECT_EQ(node()->EnableReq(), enabledBefore);
    // The user hears of it: which motor, which procedure, which values went back with the values
    // as the windows show them, one a line; nothing that did not.
    const QStringList notices = tuner->journals().takeNotices();
    ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
    const QStringList lines = notices.first().split(u'\n');
    ASSERT_GE(lines.size(), 3) << notices.first().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("The program ended during an auto-tune run on %1.")
                            .arg(node()->UserID() + QStringLiteral(" (") + MotorJournals::keyOf(*node()) + u')'));
    EXPECT_EQ(lines[1], QStringLiteral("Put back as they were:"));
    const netlib::NumberObj* kpOut = param(296)->AltValue();
    EXPECT_TRUE(lines.contains(QStringLiteral("- %1: %2").arg(MotorJournal::labelOf(*param(296)),
                                                              (kpOut->Text() + u' ' + kpOut->UnitText()).trimmed())))
        << notices.first().toStdString();
    EXPECT_FALSE(notices.first().contains(QStringLiteral("Not put back"))) << notices.first().toStdString();
    EXPECT_FALSE(notices.first().contains(QStringLiteral("Not back yet"))) << notices.first().toStdString();
    tuner->journals().flush();
    EXPECT_FALSE(QFile::exists(MotorJournals::defaultPath())) << "nothing held: no file";
    // P187 is 2000, as after every end of a run.
    const testsupport::MayDiffer nothing;
    testsupport::expectAllBackAsBefore(*sim(), before, writableParams(*sim()), nothing);
    ASSERT_NO_FATAL_FAILURE(powerCycle());
    SCOPED_TRACE("after a power cycle");
    testsupport::expectAllBackAsBefore(*sim(), before, writableParams(*sim()), nothing);
}

TEST_F(KilledRun, AtEveryMomentOfARunWhatTheDiskHoldsIsEnoughToPutEverythingBack) {
    // Each change reaches the disk before the call that made it returns: at every moment, before
    // the writer thread's next snapshot, the files hold what the journal holds. A kill then
    // leaves the files as they are: the next program puts everything back from them alone.
    start();
    const std::map<int, QString> before = writableParams(*sim());
    const QString kill = dir.filePath(QStringLiteral("kill"));
    QStringList differences;
    const auto check = [&](const QString& when) {
        const QStringList disk = testsupport::journalContents(testsupport::copyJournalFiles(MotorJournals::defaultPath(), kill));
        const QStringList held = testsupport::journalHolds(journal());
        if (disk != held)
            differences << QStringLiteral("%1: the disk %2, the journal %3").arg(when, disk.join(u' '), held.join(u' '));
    };
    TunerOptions& o = tuner->options();
    o.TuneTrqBias = o.TuneKvKp = o.TuneKiKnv = o.TuneKfa = o.TuneResonanceStroke = o.TuneKfv = o.TuneKfj = true;
    tuner->SaveTuning();
    check(QStringLiteral("SaveTuning"));
    tuner->SetInitGains();
    check(QStringLiteral("SetInitGains"));
    tuner->StartTuning();
    check(QStringLiteral("StartTuning"));
    int checks = 3;
    while (!ended() && !(tuner->TuneStateEnumStr() == QStringLiteral("KV_KP: INCR KP RING") && value(298) == 0) &&
           checks < 20000) {
        ticks(1);
        check(tuner->TuneStateEnumStr());
        ++checks;
    }
    ASSERT_FALSE(ended()) << tuner->stopReason().toStdString();
    EXPECT_GT(journal().heldKeys().size(), 20);
    EXPECT_TRUE(differences.isEmpty()) << differences.size() << " of " << checks << " moments, the first: "
                                       << differences.value(0).toStdString();

    // The kill: the files as they are now; nothing of this program reaches the motor any more.
    const QString left = testsupport::copyJournalFiles(MotorJournals::defaultPath(), kill);
    hub()->setCablePulled(true);
    endProgram();
    hub()->setCablePulled(false);
    ASSERT_TRUE(runUntil([&] { return node()->IsOnline(); }, 10000));
    newProgram(left);
    ticks(10);
    node()->ClearNodeAlerts();
    node()->Motion()->NodeStop(248);
    ticks(10);
    EXPECT_FALSE(tuner->runControl().putBackPending());
    EXPECT_EQ(tuner->journals().takeNotices().size(), 1);
    tuner->journals().flush();
    EXPECT_FALSE(QFile::exists(left)) << "nothing held: no file";
    EXPECT_EQ(QFileInfo(left).dir().entryList({QFileInfo(left).fileName() + u'*'}, QDir::Files), QStringList())
        << "and no record of changes (the folder's lock stays)";
    testsupport::expectAllBackAsBefore(*sim(), before, writableParams(*sim()), testsupport::MayDiffer{});
    ASSERT_NO_FATAL_FAILURE(powerCycle());
    SCOPED_TRACE("after a power cycle");
    testsupport::expectAllBackAsBefore(*sim(), before, writableParams(*sim()), testsupport::MayDiffer{});
}

TEST_F(KilledRun, AJournalLeftForAMotorGoesBackOnlyIntoTheMotorWithItsSerialNumber) {
    start(netlib::sim::Scenario::builtIn(), false);
    endProgram();
    ASSERT_TRUE(node()->ParamExists(59));
    const double serial = value(59);
    const double userKpOut = value(296);
    const QString key = MotorJournals::keyOf(*node());
    // The motor as the tree names it, the key in brackets (the file of these cases keeps no name).
    const QString motor = node()->UserID() + QStringLiteral(" (") + key + u')';
    const QString otherPort = QString(key).replace(QRegularExpression(QStringLiteral("^\\S+")), QStringLiteral("COM97"));
    ASSERT_NE(otherPort, key);
    const struct {
        const char* what;
        QString motor; ///< the motor's key in the file
        std::optional<double> serial;
        double kpOutAfter;
        QString notice; ///< what the user hears (empty: nothing)
    } cases[] = {
        // A file without the procedure (as written before it was kept) is read as before.
        {"the same motor", key, serial, userKpOut + 1,
         QStringLiteral("The program ended during a procedure on %1.\nPut back as they were:\n- P296: ").arg(motor)},
        {"the same motor under another port name", otherPort, serial, userKpOut + 1,
         QStringLiteral("The program ended during a procedure on %1.").arg(motor)},
        {"another motor at the same address", key, serial + 1000, userKpOut,
         QStringLiteral("%1 is another motor now").arg(motor)},
        {"no serial number", key, std::nullopt, userKpOut,
         QStringLiteral("The motor journal names no serial number for %1").arg(key)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        param(296)->Value()->setDblValue(userKpOut);
        traces.clear();
        {
            QDir().mkpath(QFileInfo(MotorJournals::defaultPath()).absolutePath());
            QFile f(MotorJournals::defaultPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral(R"({"format":"halvane-motor-journal","version":1,"motors":[{"motor":"%1",%2)"
                                   R"("items":[{"key":"P296","label":"P296","value":%3,"result":false,"returning":false,)"
                                   R"("kind":"parameter","number":296,"field":"","a":0,"b":0}]}]})")
                        .arg(c.motor,
                             c.serial ? QStringLiteral("\"serial\":%1,").arg(*c.serial, 0, 'f', 0) : QString())
                        .arg(userKpOut + 1)
                        .toUtf8());
        }
        newProgram();
        ticks(5);
        EXPECT_EQ(value(296), c.kpOutAfter);
        EXPECT_TRUE(tuner->valuesNotBack().isEmpty());
        // The user hears of it (the message log and a notice), once.
        const QStringList notices = tuner->journals().takeNotices();
        ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
        EXPECT_TRUE(notices.first().startsWith(c.notice)) << notices.first().toStdString();
        EXPECT_TRUE(notices.first().contains(QStringLiteral("P296"))) << notices.first().toStdString();
        endProgram();
        EXPECT_FALSE(QFile::exists(MotorJournals::defaultPath())) << "nothing held: no file";
    }
}

// Items of the file that the motor can never take (a parameter it does not have, a value out of
// its range) are not put back: the notice names the procedure the program ended during, what went
// back with its value, and what did not with the reason, also in the message log.
TEST_F(KilledRun, ASettingTheMotorCannotTakeAtTheRestartIsNamedNotPutBackWithItsReason) {
    start(netlib::sim::Scenario::builtIn(), false);
    // The program before ends first: its writer is done with the files when the test writes one.
    endProgram();
    const double serial = value(59);
    const double userKpOut = value(296);
    const double trackingLimit = value(23);
    const QString key = MotorJournals::keyOf(*node());
    const QString motor = node()->UserID() + QStringLiteral(" (") + key + u')';
    const auto item = [](const char* label, int number, double v) {
        return QStringLiteral(R"({"key":"P%1","label":"%2","value":%3,"result":false,"returning":false,)"
                              R"("kind":"parameter","number":%1,"field":"","a":0,"b":0})")
            .arg(number)
            .arg(QLatin1String(label))
            .arg(v, 0, 'f', 0);
    };
    {
        QDir().mkpath(QFileInfo(MotorJournals::defaultPath()).absolutePath());
        QFile f(MotorJournals::defaultPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(R"({"format":"halvane-motor-journal","version":1,"motors":[{"motor":"%1",)"
                               R"("serial":%2,"procedure":"the RO setup","items":[%3,%4,%5]}]})")
                    .arg(key)
                    .arg(serial, 0, 'f', 0)
                    .arg(item("Position Gain (Kp, P296)", 296, userKpOut + 1), item("P9999", 9999, 5),
                         item("Tracking Error Limit (P23)", 23, 1e15))
                    .toUtf8());
    }
    newProgram();
    ticks(5);
    EXPECT_EQ(value(296), userKpOut + 1) << "what the motor takes goes back";
    EXPECT_EQ(value(23), trackingLimit);
    EXPECT_FALSE(tuner->runControl().putBackPending()) << "nothing waits for what can never land";
    const QStringList notices = tuner->journals().takeNotices();
    ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
    const QStringList lines = notices.first().split(u'\n');
    ASSERT_EQ(lines.size(), 6) << notices.first().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("The program ended during the RO setup on %1.").arg(motor));
    EXPECT_EQ(lines[1], QStringLiteral("Put back as they were:"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("- Position Gain (Kp, P296): "))) << lines[2].toStdString();
    EXPECT_EQ(lines[3], QStringLiteral("Not put back (the motor cannot take them; check these settings):"));
    EXPECT_EQ(lines[4], QStringLiteral("- P9999: Parameter 9999 not supported"));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("- Tracking Error Limit (P23): Value out of range ("))) << lines[5].toStdString();
    // And traced.
    EXPECT_FALSE(traces.filter(QStringLiteral("Parameter 9999 not supported")).isEmpty());
    endProgram();
    EXPECT_FALSE(QFile::exists(MotorJournals::defaultPath())) << "nothing held: no file";
}

TEST_F(KilledRun, ADamagedJournalFileIsSetAsideAndTheJournalsStartEmpty) {
    const QByteArray item =
        R"({"key":"P296","label":"P296","value":6000,"result":false,"returning":true,"kind":"parameter","number":296,"field":"","a":0,"b":0})";
    const auto file = [&](const QByteArray& itemText) {
        return R"({"format":"halvane-motor-journal","version":1,"motors":[{"motor":"COM3 node 1","items":[)" +
               itemText + "]}]}";
    };
    const struct {
        const char* what;
        QByteArray text;
    } cases[] = {
        {"cut short", file(item).left(60)},
        {"not JSON", "\x01\x02 nothing"},
        {"another format", QByteArray(file(item)).replace("halvane-motor-journal", "something else")},
        {"an unknown kind", file(QByteArray(item).replace("\"parameter\"", "\"anything\""))},
        {"a value that is text", file(QByteArray(item).replace("6000", "\"6000\""))},
        {"a parameter number with a fraction", file(QByteArray(item).replace("296,", "296.5,"))},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        endProgram();
        removeJournalFiles();
        traces.clear();
        {
            QDir().mkpath(QFileInfo(MotorJournals::defaultPath()).absolutePath());
            QFile f(MotorJournals::defaultPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.text);
        }
        newProgram();
        ticks(2);
        EXPECT_TRUE(tuner->valuesNotBack().isEmpty());
        EXPECT_FALSE(journal().holds(QStringLiteral("P296")));
        ASSERT_EQ(setAside().size(), 1) << "set aside, never overwritten";
        QFile aside(QFileInfo(MotorJournals::defaultPath()).dir().filePath(setAside().first()));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.text);
        // The user hears which file and, as far as it tells, which motor and values.
        const QStringList notices = tuner->journals().takeNotices();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices.first().startsWith(QStringLiteral("The motor journal %1 could not be used")
                                                   .arg(QDir::toNativeSeparators(MotorJournals::defaultPath()))))
            << notices.first().toStdString();
        EXPECT_TRUE(notices.first().contains(QStringLiteral("set aside"))) << notices.first().toStdString();
        // The journals work on: a held value is in a new file.
        journal().hold(*param(296));
        tuner->journals().flush();
        EXPECT_TRUE(QFile::exists(MotorJournals::defaultPath()));
        journal().end(MotorJournal::End::Error);
        tuner->journals().flush();
        EXPECT_FALSE(QFile::exists(MotorJournals::defaultPath()));
    }
}

} // namespace

TEST_F(KilledRun, AProgramKilledRightAfterTheRunSavedTheGainsNamesTheRunInItsNotice) {
    // The wizard's Run and the monitor's Start save the gains right before the run starts: a
    // program killed in between left only those holds, named for the run they were made for.
    start();
    param(296)->Value()->setDblValue(6000);
    ticks(2);
    tuner->SaveTuning();
    ASSERT_TRUE(journal().holds(QStringLiteral("P296")));
    hub()->setCablePulled(true);
    endProgram();
    hub()->setCablePulled(false);
    ASSERT_TRUE(runUntil([&] { return node()->IsOnline(); }, 10000));
    newProgram();
    ticks(10);
    const QStringList notices = tuner->journals().takeNotices();
    ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
    EXPECT_TRUE(notices.first().startsWith(QStringLiteral("The program ended during an auto-tune run on ")))
        << notices.first().toStdString();
}
