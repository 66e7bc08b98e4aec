// The RO calibration procedure on the simulated motor, on the manual clock: the
// first estimate lands near the rotor offset plus the hall error and the search
// ends on the planted offset; every end (finished, aborted, failed, timed out,
// cable pulled) leaves the motor disabled and P285 and P286 as they were, and a
// node out of reach gets no write.
#include "CalibrationNode.h"
#include "halvane/tuning/calibration/ROSetupObj.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/sim/SimHub.h"

#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

using halvane::ROSetupObj;
using namespace calibtest;

namespace {

using Node = CalibrationNode<ROSetupObj>;

const char* const kStateNames[] = {"idle",           "prepare",     "wait for ready", "revolution",
                                   "first estimate", "forward run", "judge forward",  "backward run",
                                   "judge backward", "search step", "finish"};

/// Degrees from a to b on the circle.
double angleDistance(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

bool reach(Node& c, long state) {
    return c.runUntil([&] { return c.proc.State() == state; }, 600);
}

/// The last value the node was given for parameter number, or fallback when none was written.
double lastWrite(const Node& c, int number, double fallback) {
    double v = fallback;
    for (const Entry& e : c.sim->log())
        if (e.kind == Entry::Write && e.number == number) v = e.value;
    return v;
}

struct Registers {
    double p285, p286;
};

/// The registers as the program leaves them before a run: "Host Attached" in P285 (the
/// attach writes it) and a Volts-Q stop bit in P286 that the run must not lose.
Registers registersOf(Node& c) {
    c.node->Param(285)->Value()->setDblValue(32);
    c.node->Param(286)->Value()->setDblValue(4);
    return {c.value(285), c.value(286)};
}

void expectPutBack(Node& c, const Registers& before) {
    EXPECT_FALSE(c.node->EnableReq());
    EXPECT_EQ(c.value(285), before.p285);
    EXPECT_EQ(c.value(286), before.p286);
    EXPECT_EQ(lastWrite(c, 286, before.p286), before.p286) << "the node was told last what it had before";
    EXPECT_EQ(lastWrite(c, 285, before.p285), before.p285);
}

} // namespace

TEST(ROSetup, StartsFromTheHallEstimateAndEndsOnThePlantedRotorOffset) {
    const struct {
        const char* name;
        double ro, hall;
    } cases[] = {{"Axis A as built", 37, 6}, {"another motor", 100, -9}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Node c(plantedScenario([&](netlib::sim::NodeSpec& n) {
            n.plant.commutationOffsetDeg = k.ro;
            n.plant.hallMisalignDeg = k.hall;
        }));
        const Registers before = registersOf(c);
        c.proc.StartSetup();
        ASSERT_TRUE(reach(c, ROSetupObj::ForwardRun));
        EXPECT_LT(angleDistance(c.value(16), k.ro + k.hall), 1.0) << c.value(16);
        EXPECT_EQ(static_cast<long long>(c.value(286)) & ROSetupObj::kCommutationTest, 0)
            << "the test bit goes with the first estimate";
        ASSERT_TRUE(c.runToEnd(800)) << "ten passes at most";
        EXPECT_EQ(c.proc.SetupResult(), 0) << c.proc.LastErrStr().toStdString();
        EXPECT_LT(angleDistance(c.value(16), k.ro), 1.0) << c.value(16);
        EXPECT_LE(c.proc.search().passes(), 10);
        expectPutBack(c, before);
        EXPECT_EQ(c.sim->logCount(Entry::Write, 285) >= 2, true) << "64 for the test, then the old value";
    }
}

TEST(ROSetup, OnTheFactoryGainsTheRunConvergesOnTheRotorOffset) {
    // The factory gains keep the following error of the calibration's moves far inside the
    // tracking limit: no tuning is needed before the calibration.
    Node c(netlib::sim::Scenario::builtIn());
    const Registers before = registersOf(c);
    c.proc.StartSetup();
    ASSERT_TRUE(c.runToEnd(800));
    EXPECT_EQ(c.proc.SetupResult(), 0) << c.proc.LastErrStr().toStdString();
    EXPECT_LT(angleDistance(c.value(16), 37), 1.0) << c.value(16);
    expectPutBack(c, before);
}

TEST(ROSetup, WhenTheTrackingLimitStopsTheRunTheMessageSaysToTuneFirst) {
    Node c(needsTuning());
    const Registers before = registersOf(c);
    c.proc.StartSetup();
    ASSERT_TRUE(c.runToEnd(200));
    EXPECT_EQ(c.proc.SetupResult(), 1);
    EXPECT_EQ(c.proc.LastErrStr(),
              QStringLiteral("The motor was disabled during the RO setup: Tracking Error Limit. ") +
                  halvane::calib::kTuneFirst);
    EXPECT_TRUE(c.proc.LastErrStr().contains(QStringLiteral("run Setup > Auto-tune... first")));
    expectPutBack(c, before);
}

TEST(ROSetup, EveryEndGivesTheMoveGeneratorBackAndOnlyAFinishedRunKeepsItsOffset) {
    const struct {
        const char* end;
        long result;
    } ends[] = {{"finished", 0}, {"aborted", 3}, {"failed on a motor that needs tuning", 1}};
    for (const auto& k : ends) {
        SCOPED_TRACE(k.end);
        Node c(k.result == 1 ? needsTuning() : tunedAxisA());
        // The user's own generator settings on the main window: a reversing move of 1,000 counts.
        netlib::StimGenObj* gen = c.node->StimGen();
        ASSERT_NE(gen, nullptr);
        gen->setStimMode(5);
        gen->StimDistance()->Value()->setDblValue(1000);
        gen->StimVel()->Value()->setDblValue(4000);
        gen->StimAccel()->Value()->setDblValue(60000);
        const double ro = c.value(16);
        c.proc.StartSetup();
        if (k.result == 3) {
            ASSERT_TRUE(reach(c, ROSetupObj::BackwardRun));
            ASSERT_NE(c.value(16), ro) << "the first estimate was written";
            c.proc.AbortSetup();
        } else {
            ASSERT_TRUE(c.runToEnd(800));
        }
        EXPECT_EQ(c.proc.SetupResult(), k.result) << c.proc.LastErrStr().toStdString();
        EXPECT_EQ(gen->StimMode(), 5);
        EXPECT_EQ(gen->StimDistance()->Value()->DblValue(), 1000);
        EXPECT_EQ(gen->StimVel()->Value()->DblValue(), 4000);
        EXPECT_EQ(gen->StimAccel()->Value()->DblValue(), 60000);
        if (k.result == 0) {
            EXPECT_LT(angleDistance(c.value(16), 37), 1.0) << c.value(16);
            // The window shows what was found, in degrees and in counts (2,000 counts per
            // electrical revolution: 8,000 counts over four pole pairs).
            const double found = c.value(16);
            EXPECT_EQ(c.proc.ResultText(), ROSetupObj::offsetText(found, 8000, 8));
            // The planted 37 degrees, whichever of its two values P16 ended on.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("\\): 3[67](\\.\\d)?\u00B0 = 20[56] counts$"))
                            .match(c.proc.ResultText())
                            .hasMatch())
                << c.proc.ResultText().toStdString();
        } else {
            EXPECT_EQ(c.value(16), ro) << "a run that did not finish puts the offset back";
            EXPECT_TRUE(c.proc.ResultText().isEmpty());
        }
    }
}

TEST(ROSetup, BeforeAStartAnUpdateOnlyReadsTheVelocity) {
    Node c;
    const int mark = c.logSize();
    c.host.ticks(10);
    EXPECT_EQ(c.changesSince(mark), 0);
    EXPECT_GE(c.sim->logCount(Entry::Read, 69), 10);
    EXPECT_FALSE(c.proc.Running());
}

TEST(ROSetup, AbortInAnyRunningStateStopsTheMotorAndPutsTheRegistersBack) {
    for (long state = ROSetupObj::Prepare; state <= ROSetupObj::Finish; ++state) {
        SCOPED_TRACE(kStateNames[state]);
        Node c;
        const Registers before = registersOf(c);
        c.proc.StartSetup();
        ASSERT_TRUE(reach(c, state));
        c.proc.AbortSetup();
        EXPECT_EQ(c.proc.SetupResult(), 3);
        EXPECT_FALSE(c.proc.Running());
        EXPECT_FALSE(c.proc.CapturePending());
        expectPutBack(c, before);
        const int mark = c.logSize();
        c.host.ticks(40);
        EXPECT_EQ(c.changesSince(mark), 0);
        EXPECT_FALSE(c.node->IsEnabled());
    }
}

TEST(ROSetup, AStartAfterAnAbortWithACapturePendingRunsToTheEnd) {
    Node c;
    c.proc.StartSetup();
    ASSERT_TRUE(reach(c, ROSetupObj::JudgeBackward));
    ASSERT_TRUE(c.proc.CapturePending());
    c.proc.AbortSetup();
    c.proc.StartSetup();
    ASSERT_TRUE(c.runToEnd(800));
    EXPECT_EQ(c.proc.SetupResult(), 0) << c.proc.LastErrStr().toStdString();
    EXPECT_LT(angleDistance(c.value(16), 37), 1.0);
}

TEST(ROSetup, APulledCableEndsTheRunAndTheNodeIsPutRightWhenItAnswersAgain) {
    for (long state = ROSetupObj::Prepare; state <= ROSetupObj::Finish; ++state) {
        SCOPED_TRACE(kStateNames[state]);
        Node c;
        const Registers before = registersOf(c);
        c.proc.StartSetup();
        ASSERT_TRUE(reach(c, state));
        const int mark = c.logSize();
        c.pullCable();
        c.host.ticks(1);
        EXPECT_FALSE(c.proc.Running()) << "the first failed read ends the run";
        EXPECT_EQ(c.proc.SetupResult(), 1);
        // Why: the motor did not answer.
        EXPECT_EQ(c.proc.LastErrStr().left(17).toStdString(), "RO setup failed: ");
        EXPECT_TRUE(c.proc.LastErrStr().contains(netlib::NetErrors::ErrorText(netlib::NetErrors::NodeNotResponding)))
            << c.proc.LastErrStr().toStdString();
        c.host.ticks(30);
        EXPECT_EQ(c.changesSince(mark), 0) << "nothing reaches a node behind a pulled cable";
        // Plugged in again: disabled, and the registers as before.
        c.pullCable(false);
        ASSERT_TRUE(c.runUntil([&] { return c.node->IsOnline() && !c.node->EnableReq(); }, 200));
        c.host.ticks(5);
        expectPutBack(c, before);
    }
}

// A run that fails on the motor's answer says why, with the motor's reason after "RO setup failed: ".
TEST(ROSetup, AFailedRunSaysWhy) {
    const struct {
        const char* what;
        std::function<void(netlib::sim::SimNode&)> fault;
        QString reason;
    } faults[] = {
        {"a write the motor refuses", [](netlib::sim::SimNode& n) { n.failWrite(286, netlib::NetErrors::WriteFailed); },
         netlib::NetErrors::ErrorText(netlib::NetErrors::WriteFailed)},
        // Read for the first estimate after the revolution.
        {"a parameter the motor does not have", [](netlib::sim::SimNode& n) { n.removeParam(112); },
         QStringLiteral("Parameter 112 not supported")},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        Node c;
        const Registers before = registersOf(c);
        f.fault(*c.sim);
        c.proc.StartSetup();
        ASSERT_TRUE(c.runUntil([&] { return !c.proc.Running(); }, 600));
        EXPECT_EQ(c.proc.SetupResult(), 1);
        EXPECT_EQ(c.proc.LastErrStr(), QStringLiteral("RO setup failed: ") + f.reason);
        c.sim->clearFaults();
        c.host.ticks(5);
        expectPutBack(c, before);
    }
}

TEST(ROSetup, ConfigureOnANodeThatDoesNotAnswerSaysSoAndWritesNothing) {
    Node c;
    c.pullCable();
    const int mark = c.logSize();
    c.proc.StartSetup();
    EXPECT_FALSE(c.proc.Running());
    EXPECT_EQ(c.proc.SetupResult(), 1);
    EXPECT_EQ(c.proc.LastErrStr().toStdString(), ROSetupObj::kNoAnswer.toStdString());
    c.host.ticks(10);
    EXPECT_EQ(c.changesSince(mark), 0);
}

TEST(ROSetup, WaitsAreBounded) {
    // Never ready: a shutdown latched once the preparation has cleared the alerts.
    {
        Node c;
        const Registers before = registersOf(c);
        c.proc.StartSetup();
        ASSERT_TRUE(reach(c, ROSetupObj::WaitReady));
        ASSERT_TRUE(c.sim->latchAlert(QStringLiteral("Over Current")));
        ASSERT_TRUE(c.runToEnd(110));
        EXPECT_EQ(c.proc.LastErrStr().toStdString(),
                  "The motor did not get ready within 5 s of the enable request");
        expectPutBack(c, before);
    }
    // A capture that never completes: its sweep (1 s) plus 2 s.
    {
        Node c;
        const Registers before = registersOf(c);
        c.proc.StartSetup();
        ASSERT_TRUE(reach(c, ROSetupObj::JudgeForward));
        c.node->Scope()->LiveAcq()->StopAcq();
        c.node->Scope()->LiveAcq()->ClearData();
        ASSERT_TRUE(c.runToEnd(80));
        EXPECT_EQ(c.proc.LastErrStr().toStdString(), "The capture did not complete within 3.0 s");
        expectPutBack(c, before);
    }
    // A motor lost under the runs (a node reset disables it): the run ends at once.
    {
        Node c;
        const Registers before = registersOf(c);
        c.proc.StartSetup();
        ASSERT_TRUE(reach(c, ROSetupObj::BackwardRun));
        c.node->ResetNode();
        ASSERT_TRUE(c.runToEnd(40));
        EXPECT_EQ(c.proc.SetupResult(), 1);
        c.host.ticks(40);
        EXPECT_FALSE(c.node->IsEnabled());
        EXPECT_EQ(c.value(286), before.p286);
    }
}

// The offset found is one electrical angle, shown in -180..180 degrees with the counts of that
// angle (8,000 counts over four pole pairs: 2,000 counts an electrical revolution), whichever of
// its values in -359..359 the search ended on; P16 is named as it stands when it differs.
TEST(ROSetup, TheOffsetFoundIsShownAsOneAngleWithItsCounts) {
    const struct {
        double p16;
        const char* shown;
    } rows[] = {
        {37, "Rotor offset (P16): 37\u00B0 = 206 counts"},
        {-323, "Rotor offset (P16 = -323\u00B0): 37\u00B0 = 206 counts"},
        {-37.5, "Rotor offset (P16): -37.5\u00B0 = -208 counts"},
        {322.5, "Rotor offset (P16 = 322.5\u00B0): -37.5\u00B0 = -208 counts"},
        {180, "Rotor offset (P16): 180\u00B0 = 1000 counts"},
        {-180, "Rotor offset (P16 = -180\u00B0): 180\u00B0 = 1000 counts"},
        {-359, "Rotor offset (P16 = -359\u00B0): 1\u00B0 = 6 counts"},
        {0, "Rotor offset (P16): 0\u00B0 = 0 counts"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.p16);
        EXPECT_EQ(ROSetupObj::offsetText(r.p16, 8000, 8).toStdString(), r.shown);
    }
    // Without the poles, the angle alone.
    EXPECT_EQ(ROSetupObj::offsetText(-323, 8000, 0).toStdString(), "Rotor offset (P16 = -323\u00B0): 37\u00B0");
}
