// Scripts against the simulated network: the registrations the script window makes
// and what a script does to the motors through them.

#include "NetFixture.h"
#include "ScriptTestHost.h"

#include "halvane/expert/ScriptObjects.h"
#include "halvane/expert/ScriptRegistrations.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/tuning/calibration/CalibrationRun.h"
#include "netlib/api/NumberObj.h"
#include "support/WritableParams.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"

using namespace halvane;

namespace {

class ScriptOnNetwork : public NetFixture {
protected:
    ScriptTestHost host;
    script::Engine engine{&host};
    ScriptRegistrations regs{engine, QStringLiteral("frmScriptTool")};

    void SetUp() override {
        NetFixture::SetUp();
        host.onSleep = [this](int ms) { advance(ms); };
    }
    QString run(const QString& src) {
        host.lines.clear();
        const auto r = engine.run(src, QStringLiteral("axis.gvb"));
        if (r.status == script::Engine::Result::Failed)
            return QStringLiteral("FAILED: ") + r.message();
        return host.lines.join(QLatin1Char('|'));
    }
    /// The network online with the script's names, and the tuner holding P1 of the first motor.
    MotorJournal& onlineWithTheTunerHoldingKv(MotorJournals& journals) {
        openOnline(QStringLiteral("3"));
        regs.setNetwork(lib.get());
        regs.setupAutoInstances();
        lib->setEditPolicy(&journals);
        MotorJournal& j = journals.of(*node(1));
        j.claim(QStringLiteral("The tuner"), QStringLiteral("Stop in the auto-tune monitor"));
        j.hold(*node(1)->Param(1));
        return j;
    }
};

// the second network object, a value object, the network object ("*" and "=sys."), the flasher, a serial channel
const QStringList kSystem = {QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("=sys."),
                             QStringLiteral("*"), QStringLiteral("*")};

TEST_F(ScriptOnNetwork, EnableMoveAndReadThePosition) {
    openOnline(QStringLiteral("3"));
    regs.setNetwork(lib.get());
    regs.setupAutoInstances();
    const QStringList nodes = {QStringLiteral("=nodes."), QStringLiteral("=vyq0."), QStringLiteral("=vyq1.")};
    EXPECT_EQ(engine.registeredNames(), kSystem + nodes);
    // the motor takes a few milliseconds to enable; a move before that is refused by the node
    const QString out = run(QStringLiteral(
        "vyq1.EnableReq = True : Do Until vyq1.IsEnabled : Sleep 5 : Loop\n"
        "vyq1.Motion.MovePosn 4000, 1 : Sleep 500 : Print vyq1.PositionParam.Value.DblValue"));
    bool ok = false;
    const double pos = out.toDouble(&ok);
    ASSERT_TRUE(ok) << out.toStdString();
    EXPECT_NEAR(pos, 4000, 20);
    // the other motor was not moved
    EXPECT_EQ(run(QStringLiteral("Print vyq0.EnableReq, Abs(vyq0.PositionParam.Value) < 5")), QStringLiteral("False\tTrue"));
}

TEST_F(ScriptOnNetwork, AValueReadAfterTheMoveIsThatOfTheNode) {
    openOnline(QStringLiteral("3"));
    regs.setNetwork(lib.get());
    regs.setupAutoInstances();
    // the clock moves 1 ms per Sleep: the move ends between two of the library's ticks
    const QString out = run(QStringLiteral(
        "vyq0.EnableReq = True : Do Until vyq0.IsEnabled : Sleep 1 : Loop\n"
        "vyq0.Motion.MovePosn 5010, 1\n"
        "Do Until vyq0.Motion.MoveIsDone : Sleep 1 : Loop\n"
        "Print vyq0.PositionParam.Value.DblValue, vyq0.ParamValue(68), Format(vyq0.PositionParam.Value, \"0\")"));
    netlib::ValueObj* position = node(1)->PositionParam();
    position->Refresh();
    const QString now = QString::number(qint64(position->raw()));
    EXPECT_EQ(out.toStdString(), (now + QLatin1Char('\t') + now + QLatin1Char('\t') + now).toStdString());
    EXPECT_GT(position->raw(), 1000) << "the motor moved";
}

TEST_F(ScriptOnNetwork, NestedForEachOverNodesAndSystemObjects) {
    openOnline(QStringLiteral("3"));
    regs.setNetwork(lib.get());
    regs.setupAutoInstances();
    EXPECT_EQ(run(QStringLiteral("For Each a In nodes\nFor Each b In nodes\nPrint a.UserID & \"/\" & b.NodeNumber\nNext\nNext\n"
                                 "Print nodes.Count, sys.Nodes.Count, nodes(2) Is vyq1, PortsOpen")),
              QStringLiteral("Axis A/0|Axis A/1|Axis B/0|Axis B/1|2\t2\tTrue\tFalse"));
}

TEST_F(ScriptOnNetwork, StateZeroKeepsOnlyTheSystemObjects) {
    openOnline(QStringLiteral("3"));
    regs.setNetwork(lib.get());
    regs.setupAutoInstances();
    regs.networkChanged(5); // other states change nothing
    EXPECT_EQ(engine.registeredNames().size(), kSystem.size() + 3);
    regs.networkChanged(0);
    EXPECT_EQ(engine.registeredNames(), kSystem);
    regs.networkChanged(7);
    EXPECT_EQ(engine.registeredNames().size(), kSystem.size() + 3);
}

TEST_F(ScriptOnNetwork, WithoutANetworkNothingIsRegistered) {
    regs.setupAutoInstances();
    EXPECT_TRUE(engine.registeredNames().isEmpty());
}

TEST_F(ScriptOnNetwork, NamesByNodeFamily) {
    // node numbers follow the position on the hub: Brixel motors at 4 and 7 become brx0 and brx1,
    // the older drives at 2 and 5 keep their numbers, the unsupported kind is left out
    start(netlib::sim::Scenario::fromJson(R"({"format":"halvane-scenario","version":1,"hubs":[{"port":3,"nodes":[
        {"class":"nodeZORBMotor"},{"class":"DriveVirgin"},{"class":"nodeMorvekUlx"},{"class":"nodeZORBMotor"},
        {"class":"nodeBrixelMotor"},{"class":"nodeMorvekUlx"},{"class":"nodeZORBMotor"},{"class":"nodeBrixelMotor"}]}]})",
                                          QStringLiteral("families.json")));
    openOnline(QStringLiteral("3"));
    regs.setNetwork(lib.get());
    regs.setupAutoInstances();
    const QStringList names = engine.registeredNames().mid(kSystem.size());
    EXPECT_EQ(names, (QStringList{QStringLiteral("=nodes."), QStringLiteral("=vyq0."), QStringLiteral("=ulx2."),
                                  QStringLiteral("=vyq3."), QStringLiteral("=brx0."), QStringLiteral("=ulx5."),
                                  QStringLiteral("=vyq6."), QStringLiteral("=brx1.")}));
}

TEST_F(ScriptOnNetwork, AResetUnderARunningScriptIsAnErrorLineNotACrash) {
    openOnline(QStringLiteral("3"));
    regs.setNetwork(lib.get());
    regs.setupAutoInstances();
    // the network is rebuilt inside the Sleep: the old node objects go away
    bool restarted = false;
    host.onSleep = [&](int ms) {
        if (!restarted) {
            restarted = true;
            start(netlib::sim::Scenario::builtIn());
            regs.setNetwork(lib.get());
            regs.networkChanged(1);
        }
        advance(ms);
    };
    const QString out = run(QStringLiteral("Set n = vyq0\nPrint n.NodeNumber\nSleep 20\nPrint n.NodeNumber"));
    EXPECT_TRUE(out.startsWith(QStringLiteral("FAILED: axis.gvb(4): "))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("no longer exists"))) << out.toStdString();
}

TEST_F(ScriptOnNetwork, AWriteOfASettingARunHoldsIsATrappableErrorThatNamesItAndTheScriptGoesOn) {
    MotorJournals journals{QString()};
    MotorJournal& j = onlineWithTheTunerHoldingKv(journals);
    const QString reason = QStringLiteral("The tuner holds Velocity Gain (Kv, P1) until it ends, and its end would write its own "
                                          "value over yours: end it first (Stop in the auto-tune monitor), then "
                                          "change it");
    using testsupport::writableParams;
    const std::map<int, QString> before = writableParams(*simNode(1));
    // Every way a script writes a node value.
    for (const char* write : {"vyq0.Param(1).Value.DblValue = 12345", "vyq0.Param(1).Value.SetText \"12345\"",
                              "vyq0.ParamValue(1) = 12345"}) {
        SCOPED_TRACE(write);
        const QString statement = QString::fromLatin1(write);
        // Trapped: the script reads the number and the reason, and goes on.
        EXPECT_EQ(run(QStringLiteral("On Error Resume Next\n%1\nPrint Err.Number & \" \" & Err.Description\n"
                                     "On Error GoTo 0\nPrint \"on\"")
                          .arg(statement)),
                  QString::number(kRefusedEdit) + u' ' + reason + QStringLiteral("|on"));
        // Not trapped: the run ends with the reason, as with any run-time error.
        const QString failed = run(statement + QStringLiteral("\nPrint \"not here\""));
        EXPECT_TRUE(failed.startsWith(QStringLiteral("FAILED: "))) << failed.toStdString();
        EXPECT_TRUE(failed.contains(reason)) << failed.toStdString();
        EXPECT_EQ(writableParams(*simNode(1)), before) << "nothing written";
    }
    // Another setting, and the other motor, are written as before.
    EXPECT_EQ(run(QStringLiteral("vyq0.Param(4).Value.DblValue = 1234 : vyq1.ParamValue(1) = 12345 : Print \"done\"")),
              QStringLiteral("done"));
    // Once the run has ended the script's write is taken.
    j.end(MotorJournal::End::UserStop);
    EXPECT_EQ(run(QStringLiteral("vyq0.ParamValue(1) = 12345 : Print vyq0.ParamValue(1)")), QStringLiteral("12345"));
}


// A value a setting cannot take and a setting a procedure holds are two errors a script tells
// apart by their numbers; neither writes anything.
TEST_F(ScriptOnNetwork, AWriteOutOfRangeAndAWriteOfAHeldSettingRaiseDifferentNumbers) {
    MotorJournals journals{QString()};
    onlineWithTheTunerHoldingKv(journals);
    const struct {
        const char* statement;
        int number;
        const char* text; // a part of the description
    } rows[] = {
        // P4 is not held: its range (0 to 65535) refuses
        {"vyq0.Param(4).Value.DblValue = vyq0.Param(4).Value.MaxValue + 1", kInvalidValue, "Value out of range (0 to 65535)"},
        {"vyq0.ParamValue(4) = -1", kInvalidValue, "Value out of range (0 to 65535)"},
        {"vyq0.Param(4).Value.SetText \"70000\"", kInvalidValue, "Value out of range (0 to 65535)"},
        {"vyq0.Param(4).Value.SetText \"fast\"", kInvalidValue, "Not a number: fast"},
        // a fraction for a whole-number setting: said as it is, not as out of range
        {"vyq0.Param(4).Value.DblValue = 2.5", kInvalidValue, "Not a whole number: 2.5"},
        {"vyq0.ParamValue(4) = 12345.5", kInvalidValue,
         "Not a whole number: 12345.5 (the setting takes whole numbers only)"},
        // P1 is held: a value in range or out of it is refused for the hold
        {"vyq0.Param(1).Value.DblValue = 12345", kRefusedEdit, "The tuner holds Velocity Gain (Kv, P1)"},
        {"vyq0.ParamValue(1) = 70000", kRefusedEdit, "The tuner holds Velocity Gain (Kv, P1)"},
    };
    ASSERT_NE(kInvalidValue, kRefusedEdit);
    const std::map<int, QString> before = testsupport::writableParams(*simNode(1));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.statement);
        const QString trapped = run(QStringLiteral("On Error Resume Next\n%1\nPrint Err.Number\nPrint Err.Description")
                                        .arg(QLatin1String(row.statement)));
        EXPECT_EQ(trapped.section(u'|', 0, 0), QString::number(row.number)) << trapped.toStdString();
        EXPECT_TRUE(trapped.section(u'|', 1).contains(QLatin1String(row.text))) << trapped.toStdString();
        script::Engine::Result r = engine.run(QString::fromLatin1(row.statement), QStringLiteral("axis.gvb"));
        EXPECT_EQ(r.errorNumber, row.number) << r.message().toStdString();
        EXPECT_EQ(testsupport::writableParams(*simNode(1)), before) << "nothing written";
    }
}

/// Every writable parameter, the move settings and the generator's values of a node.
std::map<QString, QString> everySetting(netlib::sim::SimNode& sim, netlib::PhysDriveObj& node) {
    std::map<QString, QString> out;
    for (const auto& [n, v] : testsupport::writableParams(sim)) out[QString::number(n)] = v;
    netlib::MotionObj& m = *node.Motion();
    netlib::StimGenObj& g = *node.StimGen();
    const std::pair<const char*, double> others[] = {
        {"accel", m.MoveAccel()},          {"velocity", m.PosnMoveVel()},     {"setting 3", m.MoveSetting3()},
        {"decel", m.MoveDecel()},          {"type", double(g.StimType())},     {"amplitude", g.Amplitude()->raw()},
        {"period", g.Period()->raw()},     {"vel limit", g.VelLimit()->raw()}, {"acc limit", g.AccLimit()->raw()}};
    for (const auto& [name, v] : others) out[QString::fromLatin1(name)] = QString::number(v, 'g', 17);
    return out;
}

TEST_F(ScriptOnNetwork, AWriteOfTheMoveSettingsAProcedureHoldsIsRefusedUntilItEnds) {
    openOnline(QStringLiteral("3"));
    regs.setNetwork(lib.get());
    regs.setupAutoInstances();
    netlib::PhysDriveObj& node = *NetFixture::node(1);
    const QString tuner = QStringLiteral("The tuner holds the move settings until it ends, and its end would write "
                                         "its own value over yours: end it first (Stop in the auto-tune monitor, or "
                                         "ESC or Cancel in the tuning wizard), then change it");
    const QString ro = QStringLiteral("The RO setup holds the move settings until it ends, and its end would write "
                                      "its own value over yours: end it first (Abort in the RO setup window), then "
                                      "change it");
    struct Row {
        const char* procedure;
        const char* line;
        QString reason;
        int param; ///< the parameter that shows what the line writes
    };
    const Row rows[] = {
        // A tuning run or a one-shot: the move settings held as a whole (and the parameters that show them).
        {"run", "vyq0.Motion.MoveAccel = %1", tuner, 159},
        {"run", "vyq0.Motion.PosnMoveVel = %1", tuner, 161},
        {"run", "vyq0.ParamValue(159) = %1",
         QString(tuner).replace(QStringLiteral("the move settings"), MotorJournal::labelOf(*node.Param(159))), 159},
        // A calibration that holds the move settings (the RO setup).
        {"RO setup", "vyq0.Motion.MoveAccel = %1", ro, 159},
        {"RO setup", "vyq0.Motion.PosnMoveVel = %1", ro, 161},
    };
    int value = 12000;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.procedure) + ": " + row.line);
        value += 10; // a change of the setting in every row
        MotorJournals journals{QString()};
        lib->setEditPolicy(&journals);
        calib::CalibrationRun calibration(QStringLiteral("The RO setup"), QStringLiteral("Abort in the RO setup window"));
        calibration.setJournals(&journals);
        MotorJournal& j = journals.of(node);
        if (QLatin1String(row.procedure) == QLatin1String("run")) {
            // What every run and one-shot holds at its start.
            j.claim(QString::fromLatin1(MotorJournal::kTunerOwner), QString::fromLatin1(MotorJournal::kTunerEnding));
            j.holdGenerator(*node.StimGen());
            j.holdMoveSettings(*node.Motion());
        } else {
            ASSERT_TRUE(calibration.startRefusal(node).isEmpty());
            calibration.holdMoveSettings(node);
            calibration.holdGenerator(node);
        }
        const auto before = everySetting(*simNode(1), node);
        const QString line = QString::fromLatin1(row.line).arg(value);
        EXPECT_EQ(run(QStringLiteral("On Error Resume Next\n%1\nPrint Err.Number & \" \" & Err.Description\n"
                                     "On Error GoTo 0\nPrint \"on\"")
                          .arg(line)),
                  QString::number(kRefusedEdit) + u' ' + row.reason + QStringLiteral("|on"));
        const QString failed = run(line + QStringLiteral("\nPrint \"not here\""));
        EXPECT_TRUE(failed.startsWith(QStringLiteral("FAILED: "))) << failed.toStdString();
        EXPECT_TRUE(failed.contains(row.reason)) << failed.toStdString();
        EXPECT_EQ(everySetting(*simNode(1), node), before) << "nothing written";
        // The other motor's move settings are not held.
        EXPECT_EQ(run(QString(line).replace(QStringLiteral("vyq0"), QStringLiteral("vyq1")) +
                      QStringLiteral(" : Print \"done\"")),
                  QStringLiteral("done"));
        // Once the procedure has ended (its values back) the same line is taken.
        j.end(MotorJournal::End::Error);
        EXPECT_EQ(run(line + QStringLiteral(" : Print vyq0.ParamValue(%1)").arg(row.param)), QString::number(value));
    }
}

} // namespace
