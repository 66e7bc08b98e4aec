// The accuracy-enhancement procedure on the simulated motor, on the manual clock:
// it converges on the runout planted in the motor, reports "Runout too high", ends
// every run with the motor disabled (abort in any step, a pulled cable, a wait that
// lasts too long, a failing step) and writes nothing to a node it cannot reach.
#include "support/WrittenLogs.h"
#include "ScopedEnv.h"
#include "CalibrationNode.h"
#include "ScriptedDialogs.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/tuning/calibration/AccEnhSetupUtils.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/sim/SimHub.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using halvane::AccEnhSetupUtils;
using namespace calibtest;

namespace {

using Node = CalibrationNode<AccEnhSetupUtils>;

double phaseDistance(double a, double b, double rev) {
    const double d = std::fmod(std::abs(a - b), rev);
    return std::min(d, rev - d);
}

/// Every state a run passes, by name.
const char* const kStepNames[] = {"idle",       "ready",     "speed", "coarse phase",
                                  "fine phase", "amplitude", "final"};

/// Ticks until the procedure is in that step; for the first step, none.
bool reach(Node& c, long step) {
    return c.runUntil([&] { return c.proc.State() == step; }, 400);
}

/// The run ended: idle, motor disabled, nothing written since mark for a while.
void expectStoppedAndQuiet(Node& c, int mark, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(c.proc.Running());
    EXPECT_FALSE(c.node->EnableReq());
    const int before = c.logSize();
    c.host.ticks(40);
    EXPECT_EQ(c.changesSince(before), 0) << "a stopped run writes nothing more";
    EXPECT_FALSE(c.node->IsEnabled());
    (void)mark;
}

} // namespace

TEST(AccEnhSetup, ConvergesOnTheRunoutPlantedInTheMotor) {
    const struct {
        const char* name;
        double amplitude, phaseRad;
        long result;
        const char* text;
    } cases[] = {
        {"Axis A as built", 8, 1.1, 0, ""},
        {"5 counts at 0.3 rad", 5, 0.3, 0, ""},
        {"12 counts passes", 12, 2.5, 0, ""},
        {"13 counts", 13, 2.5, 1, "Runout too high"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Node c(plantedScenario([&](netlib::sim::NodeSpec& n) {
            n.plant.runoutAmplitude = k.amplitude;
            n.plant.runoutPhaseRad = k.phaseRad;
        }));
        c.proc.StartSetup();
        ASSERT_EQ(c.proc.SetupResult(), 2);
        ASSERT_TRUE(c.runToEnd(600)) << "a run takes about 8 s of motor time";
        EXPECT_EQ(c.proc.SetupResult(), k.result) << c.proc.LastErrStr().toStdString();
        EXPECT_EQ(c.proc.LastErrStr().toStdString(), k.text);
        EXPECT_NEAR(c.value(362), k.amplitude, 0.5);
        const double phase = k.phaseRad * 8000 / (2 * M_PI);
        EXPECT_LT(phaseDistance(c.value(363), phase, 8000), 80) << c.value(363) << " against " << phase;
        expectStoppedAndQuiet(c, 0, "after the end");
    }
}

TEST(AccEnhSetup, ALockedDriveIsRefusedWithTheMessageAndNothingWritten) {
    netlib::sim::Scenario s = tunedAxisA();
    s.hubs[0].accessLevel = 0; // below P362's lock level 2
    Node c(s);
    testsupport::ScriptedDialogs dialogs;
    const int mark = c.logSize();
    c.proc.StartSetup();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text.toStdString(), AccEnhSetupUtils::kLockedText.toStdString());
    EXPECT_EQ(dialogs.shown[0].title.toStdString(), "Accuracy Enhancement");
    EXPECT_EQ(dialogs.shown[0].style & platform::Msg::IconMask, platform::Msg::Critical);
    EXPECT_FALSE(c.proc.Running());
    EXPECT_EQ(c.proc.SetupResult(), 0);
    c.host.ticks(10);
    EXPECT_EQ(c.changesSince(mark), 0);
    EXPECT_FALSE(c.node->EnableReq());
}

TEST(AccEnhSetup, DegenerateRatesFailWithATextAndNoEndlessRetries) {
    // No sample rate and no resolution: refused before anything is written.
    {
        Node c(plantedScenario([](netlib::sim::NodeSpec& n) { n.params.insert(14, 0); }));
        const int mark = c.logSize();
        c.proc.StartSetup();
        EXPECT_FALSE(c.proc.Running());
        EXPECT_EQ(c.proc.SetupResult(), 1);
        EXPECT_TRUE(c.proc.LastErrStr().contains(QStringLiteral("sample rate of 0 Hz")));
        EXPECT_EQ(c.changesSince(mark), 0);
    }
    {
        Node c;
        c.node->Param(267)->setFromNode(0);
        const int mark = c.logSize();
        c.proc.StartSetup();
        EXPECT_EQ(c.proc.SetupResult(), 1);
        EXPECT_TRUE(c.proc.LastErrStr().contains(QStringLiteral("encoder resolution of 0")));
        EXPECT_EQ(c.changesSince(mark), 0);
    }
    // A speed limit so low that the rotation rounds to nothing: the target lies in bucket 0.
    {
        Node c(plantedScenario([](netlib::sim::NodeSpec& n) { n.params.insert(42, 100); }));
        c.proc.StartSetup();
        ASSERT_TRUE(c.runToEnd(200));
        EXPECT_EQ(c.proc.SetupResult(), 1);
        EXPECT_TRUE(c.proc.LastErrStr().contains(QStringLiteral("outside the spectrum's buckets")))
            << c.proc.LastErrStr().toStdString();
        expectStoppedAndQuiet(c, 0, "bucket 0");
    }
}

TEST(AccEnhSetup, AbortInAnyRunningStepStopsTheMotorAndMarksTheCorrection) {
    for (long step = AccEnhSetupUtils::WaitReady; step <= AccEnhSetupUtils::Final; ++step) {
        SCOPED_TRACE(kStepNames[step]);
        Node c;
        c.proc.StartSetup();
        ASSERT_TRUE(reach(c, step));
        c.proc.AbortSetup();
        EXPECT_EQ(c.proc.SetupResult(), 3);
        EXPECT_FALSE(c.proc.CapturePending());
        // Both correction values say "not calibrated", whichever step the search had reached.
        EXPECT_EQ(c.value(362), -1.0);
        EXPECT_EQ(c.value(363), -1.0);
        expectStoppedAndQuiet(c, 0, "after the abort");
        // Abort while idle changes nothing.
        const int mark = c.logSize();
        c.proc.AbortSetup();
        EXPECT_EQ(c.changesSince(mark), 0);
        EXPECT_EQ(c.proc.SetupResult(), 3);
    }
}

TEST(AccEnhSetup, APulledCableEndsTheRunWithinASecondAndNothingReachesTheNode) {
    for (long step = AccEnhSetupUtils::WaitReady; step <= AccEnhSetupUtils::Final; ++step) {
        SCOPED_TRACE(kStepNames[step]);
        Node c;
        c.proc.StartSetup();
        ASSERT_TRUE(reach(c, step));
        const int mark = c.logSize();
        c.pullCable();
        ASSERT_TRUE(c.runToEnd(25)) << "one second of silence and a tick";
        EXPECT_EQ(c.proc.SetupResult(), 1);
        EXPECT_EQ(c.proc.LastErrStr().toStdString(), AccEnhSetupUtils::kDriveWentAway.toStdString());
        c.host.ticks(20);
        EXPECT_EQ(c.changesSince(mark), 0);
    }
}

TEST(AccEnhSetup, ANodeThatStopsAnsweringBrieflyIsWaitedForAndOneThatStaysSilentIsStopped) {
    Node c;
    c.proc.StartSetup();
    ASSERT_TRUE(reach(c, AccEnhSetupUtils::CoarsePhase));
    c.sim->failRead(69, netlib::NetErrors::NodeNotResponding);
    c.host.ticks(5);
    EXPECT_TRUE(c.proc.Running());
    EXPECT_EQ(c.proc.LastErrStr().toStdString(), AccEnhSetupUtils::kDriveWentAway.toStdString());
    c.sim->clearFaults();
    ASSERT_TRUE(c.runToEnd(600));
    EXPECT_EQ(c.proc.SetupResult(), 0) << c.proc.LastErrStr().toStdString();
    EXPECT_NEAR(c.value(362), 8.0, 0.5);

    // Silent for good, but still reachable for writes: the run ends and the motor is disabled.
    Node d;
    d.proc.StartSetup();
    ASSERT_TRUE(reach(d, AccEnhSetupUtils::Amplitude));
    d.sim->failRead(69, netlib::NetErrors::NodeNotResponding);
    ASSERT_TRUE(d.runToEnd(25));
    EXPECT_EQ(d.proc.LastErrStr().toStdString(), AccEnhSetupUtils::kDriveWentAway.toStdString());
    expectStoppedAndQuiet(d, 0, "silent node");
}

TEST(AccEnhSetup, WaitsAreBoundedAndAMotorLostUnderTheRunEndsIt) {
    // Never ready: a shutdown latched after the start's clearing keeps the motor off.
    {
        Node c;
        c.proc.StartSetup();
        ASSERT_TRUE(c.sim->latchAlert(QStringLiteral("Over Current")));
        ASSERT_TRUE(c.runToEnd(110)) << "5 s and a tick";
        EXPECT_EQ(c.proc.LastErrStr().toStdString(),
                  "The motor did not get ready within 5 s of the enable request");
        EXPECT_FALSE(c.node->EnableReq());
    }
    // A capture that never completes: its sweep plus 2 s.
    {
        Node c;
        c.proc.StartSetup();
        ASSERT_TRUE(reach(c, AccEnhSetupUtils::CoarsePhase));
        ASSERT_TRUE(c.runUntil([&] { return c.proc.CapturePending(); }, 10));
        netlib::DataAcq* acq = c.node->Scope()->LiveAcq();
        acq->setArmCapture(false);
        acq->StopAcq();
        ASSERT_TRUE(c.runToEnd(60));
        EXPECT_EQ(c.proc.LastErrStr().toStdString(), "The capture did not complete within 2.1 s");
        expectStoppedAndQuiet(c, 0, "capture");
    }
    // A node reset during a capture disables the motor: the run ends at once with a message.
    {
        Node c;
        c.proc.StartSetup();
        ASSERT_TRUE(reach(c, AccEnhSetupUtils::FinePhase));
        c.node->ResetNode();
        ASSERT_TRUE(c.runToEnd(40));
        EXPECT_EQ(c.proc.SetupResult(), 1);
        EXPECT_EQ(c.proc.LastErrStr().toStdString(), "The motor was disabled during accuracy enhancement");
        c.host.ticks(40);
        EXPECT_FALSE(c.node->IsEnabled());
    }
}

TEST(AccEnhSetup, OnTheFactoryGainsTheRunConvergesOnTheRunout) {
    // The factory gains keep the following error of the calibration's moves far inside the
    // tracking limit: no tuning is needed before the calibration.
    Node c(netlib::sim::Scenario::builtIn());
    c.proc.StartSetup();
    ASSERT_TRUE(c.runToEnd(600));
    EXPECT_EQ(c.proc.SetupResult(), 0) << c.proc.LastErrStr().toStdString();
    EXPECT_NEAR(c.value(362), 8, 0.5);
    EXPECT_LT(phaseDistance(c.value(363), 1.1 * 8000 / (2 * M_PI), 8000), 80) << c.value(363);
    expectStoppedAndQuiet(c, 0, "after the end");
}

TEST(AccEnhSetup, WhenTheTrackingLimitStopsTheRunTheMessageSaysToTuneFirst) {
    Node c(needsTuning());
    c.proc.StartSetup();
    ASSERT_TRUE(c.runToEnd(600));
    EXPECT_EQ(c.proc.SetupResult(), 1);
    // The message names the alert and what to do about it.
    EXPECT_EQ(c.proc.LastErrStr(),
              QStringLiteral("The motor was disabled during accuracy enhancement: Tracking Error Limit. ") +
                  halvane::calib::kTuneFirst);
    EXPECT_TRUE(c.proc.LastErrStr().contains(QStringLiteral("run Setup > Auto-tune... first")));
    expectStoppedAndQuiet(c, 0, "shut down");
}

TEST(AccEnhSetup, LogsOnlyWhileLoggingIsOn) {
    QTemporaryDir dir;
    const testsupport::LogFolder logDir(dir.path());
    Node c;
    c.proc.setLogging(true);
    c.proc.StartSetup();
    ASSERT_TRUE(c.runToEnd(600));
    platform::LogAppender::flush(); // the log worker writes behind
    QFile f(QDir(dir.path()).filePath(QStringLiteral("accEnhData.log")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 20);
    EXPECT_TRUE(lines.front().contains(QStringLiteral("  - AccEnh Tune start")))
        << lines.front().toStdString();
    EXPECT_TRUE(lines.back().contains(QStringLiteral("S/N: \t"))) << lines.back().toStdString();
    EXPECT_TRUE(lines.back().contains(QStringLiteral("\tAccEnhAmpl: \t8\tAccEnhphase: \t")));
    f.close();

    Node quiet;
    quiet.proc.setLogging(true);
    quiet.proc.setLogging(false);
    quiet.proc.StartSetup();
    const qint64 size = QFileInfo(f).size();
    ASSERT_TRUE(quiet.runToEnd(600));
    platform::LogAppender::flush();
    EXPECT_EQ(QFileInfo(f).size(), size);
}

TEST(AccEnhSetup, AStartRefusedWhileHoldingTheCorrectionLetsGoOfWhatItHeldAndWritesNothing) {
    // The amplitude is held, the phase cannot be read: the start is refused, and the motor's journal
    // holds nothing for a procedure that never ran (the tuner starts on it).
    Node c;
    c.sim->failRead(363, netlib::NetErrors::ReadFailed);
    const int mark = c.logSize();
    c.proc.StartSetup();
    EXPECT_FALSE(c.proc.Running());
    EXPECT_EQ(c.proc.SetupResult(), 1);
    EXPECT_FALSE(c.proc.LastErrStr().isEmpty());
    halvane::MotorJournal& journal = c.journals.of(*c.node);
    EXPECT_TRUE(journal.empty()) << journal.heldLabels().join(u',').toStdString();
    EXPECT_TRUE(journal.heldByOtherText(QString::fromLatin1(halvane::MotorJournal::kTunerOwner)).isEmpty());
    c.host.ticks(10);
    EXPECT_EQ(c.changesSince(mark), 0);
}
