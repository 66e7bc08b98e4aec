// Every end of either calibration, on two motors, leaves every writable parameter as
// the user had it, live and over a power cycle, but for what the calibration keeps
// (testsupport::calibrationResults): a finished, aborted or failed run, Esc, a drive
// that shuts down, a node reset, a power loss, a pulled cable, and a write the node
// refuses for a while.
#include "CalibrationNode.h"
#include "halvane/tuning/calibration/AccEnhSetupUtils.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/tuning/calibration/ROSetupObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimHub.h"
#include "support/WritableParams.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>

using namespace calibtest;
namespace R = testsupport::calibrationResults;

namespace {

constexpr int kEStopAll = 17;

/// How a run ends, from the step it was stopped in (a finished run: none).
struct End {
    const char* what;
    std::function<void(netlib::PhysDriveObj*, netlib::sim::SimNode*, halvane::CalibrationProcedure&)> cause;
    /// A write the node refuses from the cause until the run has ended (0: none).
    int refused = 0;
};

std::vector<End> ends(int refusedParam) {
    return {
        {"finished", nullptr},
        {"aborted", [](auto*, auto*, auto& p) { p.AbortSetup(); }},
        {"Esc", [](auto* node, auto*, auto&) { node->Motion()->NodeStop(kEStopAll); }},
        {"the drive shuts down", [](auto*, auto* sim, auto&) { sim->latchAlert(QStringLiteral("Over Current")); }},
        {"a node reset", [](auto* node, auto*, auto&) { node->ResetNode(); }},
        {"a power loss", [](auto*, auto* sim, auto&) { sim->setPoweredOff(true); }},
        {"a pulled cable", [](auto*, auto* sim, auto&) { sim->hub()->setCablePulled(true); }},
        {"Esc while the node refuses a write", [](auto* node, auto*, auto&) { node->Motion()->NodeStop(kEStopAll); },
         refusedParam},
    };
}

/// Runs the procedure on the scenario to step, ends it as end says and checks every writable
/// parameter against what it was before the start (results may differ), live and after a
/// power cycle.
template <class P>
void expectEveryEndPutsBack(const netlib::sim::Scenario& scenario, long step, int refusedParam,
                            const std::function<void(netlib::PhysDriveObj*)>& userSettings,
                            const std::function<std::set<int>(const char* end, long result)>& results) {
    for (const End& e : ends(refusedParam)) {
        SCOPED_TRACE(e.what);
        CalibrationNode<P> c(scenario);
        userSettings(c.node);
        const std::map<int, QString> before = testsupport::writableParams(*c.sim);
        c.proc.StartSetup();
        ASSERT_EQ(c.proc.SetupResult(), 2) << c.proc.LastErrStr().toStdString();
        if (e.cause) {
            ASSERT_TRUE(c.runUntil([&] { return c.proc.State() == step; }, 800)) << c.proc.State();
            if (e.refused) c.sim->failWrite(e.refused, netlib::NetErrors::WriteFailed);
            e.cause(c.node, c.sim, c.proc);
        }
        ASSERT_TRUE(c.runToEnd(1200));
        const long result = c.proc.SetupResult();
        if (!e.cause) EXPECT_EQ(result, 0) << "a finished run succeeds: " << c.proc.LastErrStr().toStdString();
        c.host.ticks(5);
        // The node answers again: powered, plugged in, its reset over, its refusal healed.
        if (e.refused) {
            std::set<int> mayDiffer = results(e.what, result);
            mayDiffer.insert(e.refused);
            testsupport::expectAllBackAsBefore(*c.sim, before, testsupport::writableParams(*c.sim),
                                               testsupport::MayDiffer{mayDiffer, {}, false});
            c.sim->clearFaults();
        }
        c.sim->setPoweredOff(false);
        c.sim->hub()->setCablePulled(false);
        ASSERT_TRUE(c.runUntil([&] { return c.node->IsOnline() && c.node->NodeState() != 8; }, 400));
        c.host.ticks(20);
        // The user clears what stopped the drive (its latched alert, the E-stop).
        c.node->ClearNodeAlerts();
        c.node->Motion()->NodeStop(248);
        c.host.ticks(2);
        const std::set<int> kept = results(e.what, result);
        testsupport::expectAllBackAsBefore(*c.sim, before, testsupport::writableParams(*c.sim),
                                           testsupport::MayDiffer{kept, {}, false});
        EXPECT_FALSE(c.node->EnableReq()) << "the motor is left disabled";
        // What the motor keeps over a power cycle is the same.
        c.sim->setPoweredOff(true);
        c.host.ticks(10);
        c.sim->setPoweredOff(false);
        ASSERT_TRUE(c.runUntil([&] { return c.node->IsOnline() && c.node->NodeState() != 8; }, 400));
        c.host.ticks(10);
        testsupport::expectAllBackAsBefore(*c.sim, before, testsupport::writableParams(*c.sim),
                                           testsupport::MayDiffer{kept, {}, false});
    }
}

} // namespace

TEST(CalibrationEnds, EveryEndOfTheRoCalibrationPutsBackEverySettingButTheOffsetItFound) {
    const struct {
        const char* load;
        netlib::sim::Scenario scenario;
    } loads[] = {{"Axis A tuned", tunedAxisA()}, {"another rotor offset", plantedScenario([](netlib::sim::NodeSpec& n) {
                                                      n.plant.commutationOffsetDeg = 100;
                                                      n.plant.hallMisalignDeg = -9;
                                                  })}};
    for (const auto& l : loads) {
        SCOPED_TRACE(l.load);
        // Stopped in its backward run: the first estimate and the run's move settings are in the motor.
        expectEveryEndPutsBack<halvane::ROSetupObj>(
            l.scenario, halvane::ROSetupObj::JudgeBackward, 16, [](netlib::PhysDriveObj*) {},
            [](const char*, long result) { return result == 0 ? R::rotorOffset : std::set<int>{}; });
    }
}

TEST(CalibrationEnds, EveryEndOfAccuracyEnhancementPutsBackEverySettingButTheCorrectionItKeeps) {
    const struct {
        const char* load;
        double amplitude, phaseRad;
    } loads[] = {{"Axis A as built", 8, 1.1}, {"5 counts at 0.3 rad", 5, 0.3}};
    // Stopped in its amplitude search (the phase found and an amplitude under test are in the
    // motor), or after its last search step, before the final check: a failed run keeps nothing.
    const long steps[] = {halvane::AccEnhSetupUtils::Amplitude, halvane::AccEnhSetupUtils::Final};
    for (const auto& l : loads)
        for (const long step : steps) {
            SCOPED_TRACE(std::string(l.load) +
                         (step == halvane::AccEnhSetupUtils::Final ? ", after the last step" : ""));
            expectEveryEndPutsBack<halvane::AccEnhSetupUtils>(
                plantedScenario([&](netlib::sim::NodeSpec& n) {
                    n.plant.runoutAmplitude = l.amplitude;
                    n.plant.runoutPhaseRad = l.phaseRad;
                }),
                step, 363,
                [](netlib::PhysDriveObj* node) {
                    // A correction the user had from an earlier calibration.
                    node->Param(362)->Value()->setDblValue(6);
                    node->Param(363)->Value()->setDblValue(1200);
                },
                [](const char* end, long result) {
                    return result == 0 || QLatin1String(end) == QLatin1String("aborted") ? R::correction
                                                                                         : std::set<int>{};
                });
        }
}

TEST(CalibrationEnds, NeitherCalibrationStartsWhileAnotherProcedureHoldsTheMotor) {
    // A tuning run (or the wizard's area page) under way holds Kv in the motor's journal.
    halvane::MotorJournals journals;
    const auto refused = [&](halvane::CalibrationProcedure& p, CalibrationNode<halvane::ROSetupObj>& c) {
        p.setJournals(&journals);
        p.setNodeRef(c.node);
        const int mark = c.logSize();
        p.StartSetup();
        EXPECT_FALSE(p.Running());
        EXPECT_EQ(p.SetupResult(), 1);
        EXPECT_TRUE(p.LastErrStr().contains(QStringLiteral("Another procedure is using the motor: end it first. It holds Velocity Gain (Kv, P1)")))
            << p.LastErrStr().toStdString();
        c.host.ticks(5);
        EXPECT_EQ(c.changesSince(mark), 0) << "nothing written";
    };
    CalibrationNode<halvane::ROSetupObj> c;
    c.driving = false;
    journals.of(*c.node).hold(*c.node->Param(1));
    halvane::ROSetupObj ro;
    halvane::AccEnhSetupUtils accEnh;
    refused(ro, c);
    refused(accEnh, c);
}

TEST(CalibrationEnds, AProgramKilledDuringTheRoCalibrationHasItsMoveSettingsAndGeneratorPutBackByTheNext) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("motor-journals.json"));
    // The next program's journal in a folder of its own: a journal's folder is held by the one using it.
    const QString killed = dir.filePath(QStringLiteral("next/killed.json"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("next"))));
    halvane::MotorJournals journals(path);
    CalibrationNode<halvane::ROSetupObj> c;
    c.proc.setJournals(&journals);
    netlib::StimGenObj& gen = *c.node->StimGen();
    const auto generator = [&] {
        return std::vector<double>{static_cast<double>(gen.StimMode()), gen.StimDistance()->Value()->DblValue(),
                                   gen.StimVel()->Value()->DblValue(), gen.StimAccel()->Value()->DblValue()};
    };
    const std::vector<double> generatorBefore = generator();
    const std::map<int, QString> before = testsupport::writableParams(*c.sim);
    c.proc.StartSetup();
    ASSERT_EQ(c.proc.SetupResult(), 2) << c.proc.LastErrStr().toStdString();
    ASSERT_TRUE(c.runUntil([&] { return c.proc.State() == halvane::ROSetupObj::JudgeBackward; }, 800));
    // The kill: the journals' file as it is now is all the next program finds; nothing of this one
    // reaches the motor any more.
    journals.flush();
    ASSERT_TRUE(QFile::copy(path, killed));
    c.driving = false;
    c.node->setEnableReq(false);
    c.host.ticks(5);
    ASSERT_NE(testsupport::writableParams(*c.sim), before) << "the run's move settings are in the motor";

    halvane::MotorJournals next(killed);
    next.meet({c.node});
    ASSERT_TRUE(c.runUntil([&] {
        next.tick();
        return next.waitingMotors() == 0;
    }, 100));
    const std::map<int, QString> live = testsupport::writableParams(*c.sim);
    testsupport::expectAllBackAsBefore(*c.sim, before, live, testsupport::MayDiffer{{}, {}, false});
    EXPECT_EQ(generator(), generatorBefore) << "the move generator as before";
    EXPECT_FALSE(next.takeNotices().isEmpty()) << "the user hears of it";
    c.sim->setPoweredOff(true);
    c.host.ticks(10);
    c.sim->setPoweredOff(false);
    ASSERT_TRUE(c.runUntil([&] { return c.node->IsOnline() && c.node->NodeState() != 8; }, 400));
    c.host.ticks(10);
    SCOPED_TRACE("after a power cycle");
    testsupport::expectAllBackAsBefore(*c.sim, before, testsupport::writableParams(*c.sim),
                                       testsupport::MayDiffer{{}, {}, false});
}

namespace {

/// The program killed k ticks into procedure P (started on a disabled motor): the journals' file as
/// it was then is all the next program finds, and nothing of this one reaches the motor any more.
/// The next program's start puts everything back: every writable parameter as before and the motor
/// disabled, live and over a power cycle. Returns whether the kill came while the run was going.
template <class P>
bool expectAKillLeavesTheMotorAsBefore(const netlib::sim::Scenario& scenario, int k,
                                       const std::function<void(netlib::PhysDriveObj*)>& userSettings) {
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("motor-journals.json"));
    const QString killed = dir.filePath(QStringLiteral("next/killed.json"));
    EXPECT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("next"))));
    halvane::MotorJournals journals(path);
    CalibrationNode<P> c(scenario);
    c.proc.setJournals(&journals);
    userSettings(c.node);
    c.host.ticks(2);
    EXPECT_FALSE(c.node->EnableReq());
    const std::map<int, QString> before = testsupport::writableParams(*c.sim);
    c.proc.StartSetup();
    EXPECT_EQ(c.proc.SetupResult(), 2) << c.proc.LastErrStr().toStdString();
    for (int i = 0; i < k && c.proc.Running(); ++i)
        c.host.ticks(1);
    const bool midRun = c.proc.Running();
    journals.flush();
    if (QFile::exists(path)) EXPECT_TRUE(QFile::copy(path, killed));
    c.driving = false; // killed: its end never comes

    halvane::MotorJournals next(killed);
    next.meet({c.node});
    EXPECT_TRUE(c.runUntil([&] {
        next.tick();
        return next.waitingMotors() == 0;
    }, 200));
    c.host.ticks(5);
    // The motor stopped by what its run left (its E-stop, a latched alert) is cleared by the user.
    c.node->ClearNodeAlerts();
    c.node->Motion()->NodeStop(248);
    c.host.ticks(2);
    const testsupport::MayDiffer none{midRun ? std::set<int>{} : std::set<int>{16, 362, 363}, {}, false};
    {
        SCOPED_TRACE("live");
        EXPECT_FALSE(c.node->EnableReq()) << "the motor disabled, as the user had it";
        testsupport::expectAllBackAsBefore(*c.sim, before, testsupport::writableParams(*c.sim), none);
    }
    c.sim->setPoweredOff(true);
    c.host.ticks(10);
    c.sim->setPoweredOff(false);
    EXPECT_TRUE(c.runUntil([&] { return c.node->IsOnline() && c.node->NodeState() != 8; }, 400));
    c.host.ticks(10);
    SCOPED_TRACE("after a power cycle");
    EXPECT_FALSE(c.node->EnableReq());
    testsupport::expectAllBackAsBefore(*c.sim, before, testsupport::writableParams(*c.sim), none);
    return midRun;
}

} // namespace

TEST(CalibrationEnds, AProgramKilledAtAnyTickOfEitherCalibrationLeavesTheMotorDisabledAndAsBeforeAtTheNextStart) {
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> tick(1, 400);
    int killedMidRun = 0;
    for (int trial = 0; trial < 8; ++trial) {
        const int k = tick(random);
        SCOPED_TRACE("killed after " + std::to_string(k) + " ticks");
        {
            SCOPED_TRACE("the RO setup");
            killedMidRun += expectAKillLeavesTheMotorAsBefore<halvane::ROSetupObj>(
                tunedAxisA(), k, [](netlib::PhysDriveObj*) {});
        }
        {
            SCOPED_TRACE("accuracy enhancement");
            killedMidRun += expectAKillLeavesTheMotorAsBefore<halvane::AccEnhSetupUtils>(
                plantedScenario([](netlib::sim::NodeSpec& n) {
                    n.plant.runoutAmplitude = 8;
                    n.plant.runoutPhaseRad = 1.1;
                }),
                k, [](netlib::PhysDriveObj* node) {
                    node->Param(362)->Value()->setDblValue(6);
                    node->Param(363)->Value()->setDblValue(1200);
                });
        }
    }
    EXPECT_GE(killedMidRun, 8) << "most kills came while a run was going";
}
