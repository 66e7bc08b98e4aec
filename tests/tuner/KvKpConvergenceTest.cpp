// KV_KP on every shipped load (the scenario's seed makes each run repeat): a run
// of INIT, TRQ_BIAS and KV_KP ends by one of the phase's own reasons, and the last
// step test, made with the final gains, is clean. The settling bounds are the ones
// src/netlib/sim/motor/MODEL.md states per load.

#include "TunerFixture.h"

#include "halvane/phases/StepResonance.h"
#include "halvane/tuner/PositionStepTest.h"
#include "halvane/tuner/TorqueGains.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuninglog/TuningLog.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/TuneXmlObj.h"
#include "netlib/sim/SimHub.h"

#include <QtCore/QFile>
#include <utility>

using namespace halvane;
using tunertest::Entry;

namespace {

/// The reasons the loop's judgement gives up for, and the step-resonance finishes.
const QStringList kLoopReasons = {
    QStringLiteral("Trq Sat at ref crossing"),
    QStringLiteral("Settling time increased"),
    QStringLiteral("Kv is at the maximum"),
    QStringLiteral("Could not get a higher Kv due to step resonance"),
    QStringLiteral("Kv decremented too far without getting rid of resonance"),
    QStringLiteral("Kv decremented past last tested Kv and cannot be increased"),
};
/// Those and the searches' finishes after which the phase gives up to the best set (a Kv
/// search ending below the Kv already reached).
const QStringList kPhaseReasons = kLoopReasons + QStringList{
                                                     QStringLiteral("Kv lower than previously tested value"),
                                                     QStringLiteral("Kv lower than min value"),
                                                     QStringLiteral("Kp Maxed out"),
                                                     QStringLiteral("One OS seen"),
                                                     QStringLiteral("Kv at Maximum value"),
                                                     QStringLiteral("Step resonance detected"),
                                                 };

/// One line of the tuning log, by column name.
struct LogLine {
    QStringList fields;
    QString operator[](const QString& column) const {
        return fields.value(TuningLog::columns().indexOf(column));
    }
};

/// What a run left.
struct Outcome {
    int runState = 0;
    QString reason; ///< the comment of the last "Transition" line before "TUNE KPZERO"
    long long stepTests = 0;
    double kv = 0, kp = 0, kip = 0;
    StepResponseResult finalStep; ///< the last step test ("STEP RESP"), with the final gains
    QList<LogLine> log;

    bool logged(const QString& comment) const {
        for (const LogLine& l : log)
            if (l[QStringLiteral("Comment")] == comment) return true;
        return false;
    }
    bool passed(const QString& minorState) const {
        for (const LogLine& l : log)
            if (l[QStringLiteral("MinorState")] == minorState) return true;
        return false;
    }
    std::string describe() const {
        return QStringLiteral("run state %1, ended by \"%2\" after %3 step tests: Kv %4, Kp %5, Kip %6; "
                              "final step %7 OS, settles in %8 ms%9")
            .arg(runState)
            .arg(reason)
            .arg(stepTests)
            .arg(kv)
            .arg(kp)
            .arg(kip)
            .arg(finalStep.numOS)
            .arg(finalStep.settlingTime)
            .arg(finalStep.trqSatAtStart ? QStringLiteral(", torque saturated at its start") : QString())
            .toStdString();
    }
};

class KvKpConvergence : public tunertest::TunerFixture {
protected:
    void SetUp() override {
        TunerFixture::SetUp();
        playTheTuner(); // the tests drive the searches and write their test values themselves
    }
    /// INIT, TRQ_BIAS and KV_KP on the scenario's "Axis A" with the travel given.
    Outcome tune(const QString& scenario, double strokeMin = -8000, double strokeMax = 8000) {
        start(scenario == QLatin1String("built-in") ? netlib::sim::Scenario::builtIn()
                                                    : netlib::sim::Scenario::load(scenario));
        onlyInit();
        tuner->options().TuneTrqBias = true;
        tuner->options().TuneKvKp = true;
        setStroke(strokeMin, strokeMax);
        tuner->StartTuning();
        runUntil([&] { return tuner->RunState() != 1; }, 2'000'000);
        Outcome o;
        o.runState = tuner->RunState();
        o.stepTests = tuner->context().work().stepTests;
        o.kv = value(1);
        o.kp = value(296);
        o.kip = value(7);
        o.finalStep = tuner->context().capture().results().step;
        o.log = logLines();
        QString lastTransition;
        for (const LogLine& l : o.log) {
            if (l[QStringLiteral("MinorState")] == QLatin1String("TUNE KPZERO")) {
                o.reason = lastTransition;
                break;
            }
            if (l[QStringLiteral("MsgType")] == QLatin1String("Transition"))
                lastTransition = l[QStringLiteral("Comment")];
        }
        RecordProperty("outcome", o.describe());
        return o;
    }
    QList<LogLine> logLines() const {
        QFile f(logFile());
        QList<LogLine> out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            if (!line.isEmpty()) out << LogLine{QString::fromLocal8Bit(line).split(QLatin1Char('\t'))};
        }
        return out;
    }
    /// The run completed, the phase ended by one of its own reasons, and the final step shows
    /// at most one overshoot and settles within boundMs.
    static void expectOwnEnd(const Outcome& o, double boundMs) {
        const std::string d = o.describe();
        ASSERT_EQ(o.runState, 2) << d;
        EXPECT_TRUE(kPhaseReasons.contains(o.reason)) << d;
        EXPECT_LE(o.finalStep.numOS, 1) << d;
        EXPECT_GT(o.finalStep.settlingTime, 0) << d;
        EXPECT_LT(o.finalStep.settlingTime, boundMs) << d;
    }
};

TEST_F(KvKpConvergence, BuiltInMotorEndsTorqueLimitedWithAFastCleanStep) {
    const Outcome o = tune(QStringLiteral("built-in"));
    expectOwnEnd(o, 100); // never "Gain hit max value!"
    EXPECT_TRUE(kLoopReasons.contains(o.reason)) << o.describe();
    EXPECT_GE(o.stepTests, 30);
    EXPECT_LE(o.stepTests, 200);
    EXPECT_EQ(std::abs(tuner->context().work().stepSize), 667);
    // (A 667-count step saturates the torque at its start at any gains the search reaches:
    // Kv x Kp x 667 / 2^34 is 1.9 times the peak torque at the start gains already.)
}

TEST_F(KvKpConvergence, Resonance700StepsTheTorqueRowsAndStaysStable) {
    // The detune's moves at Kv 14400 show the line near 710 Hz: the torque rows go down.
    const Outcome o = tune(QStringLiteral("resonance-700"));
    expectOwnEnd(o, 100);
    EXPECT_TRUE(o.logged(QStringLiteral("Trq detuned and resonance removed")));
    EXPECT_LT(o.kip, tuner->context().node().tuneXml()->TrqTableKip(0)) << "the torque loop below row 0";
    EXPECT_FALSE(tuner->context().capture().results().resonance.resonating);
}

TEST_F(KvKpConvergence, Resonance250EndsTorqueLimitedBeforeItsLineShows) {
    // The load's closed-loop line (near 370 Hz) stands out of the torque command from about
    // Kv 33000 on; the loop is torque-limited at the reference crossing at Kv 24883, so the
    // run sees no step resonance.
    const Outcome o = tune(QStringLiteral("resonance-250"));
    expectOwnEnd(o, 100);
    EXPECT_EQ(o.reason, QStringLiteral("Trq Sat at ref crossing"));
    EXPECT_FALSE(o.passed(QStringLiteral("STOP STEP RESON")));
    EXPECT_FALSE(o.logged(QStringLiteral("Step resonance detected")));
}

TEST_F(KvKpConvergence, InertiaMismatchEndsByItsOwnReason) {
    const Outcome o = tune(QStringLiteral("inertia-mismatch"));
    expectOwnEnd(o, 150);
}

TEST_F(KvKpConvergence, HighFrictionEndsByItsOwnReasonAndKeepsItsBias) {
    const Outcome o = tune(QStringLiteral("high-friction"));
    expectOwnEnd(o, 60);
    const double bias = tuner->context().work().measuredTrqBias;
    EXPECT_GT(bias, 0.01 * value(40));
    EXPECT_EQ(value(49), bias) << "the bias is written back";
}

TEST_F(KvKpConvergence, VaryingStiffnessEndsByItsOwnReason) {
    const Outcome o = tune(QStringLiteral("varying-stiffness"));
    expectOwnEnd(o, 100);
    // At the start point the coupling is near its nominal 300 Hz: no step resonance shows,
    // and the plain loop ends torque-limited.
    EXPECT_EQ(o.reason, QStringLiteral("Trq Sat at ref crossing"));
    EXPECT_FALSE(o.passed(QStringLiteral("STOP STEP RESON")));
}

// ---------------------------------------------------------------------------
// Faults during the phase
// ---------------------------------------------------------------------------

class KvKpFaults : public KvKpConvergence {
protected:
    /// The built-in "Axis A" with a snapshot, run up to the minor state of KV_KP named.
    void runTo(const QString& minorState) {
        start();
        onlyInit();
        tuner->options().TuneTrqBias = true;
        tuner->options().TuneKvKp = true;
        setStroke(-8000, 8000);
        kvBefore = value(1);
        kpBefore = value(296);
        tuner->SaveTuning();
        tuner->StartTuning();
        ASSERT_TRUE(runUntil(
            [&] { return tuner->TuneStateEnumStr() == QStringLiteral("KV_KP: ") + minorState; }, 200'000))
            << tuner->TuneStateEnumStr().toStdString();
    }
    QStringList stops() const { return events.filter(QStringLiteral("StoppingForError")); }
    /// Writes of these parameters in the node's log.
    int writesOf(std::initializer_list<int> numbers) const {
        int n = 0;
        for (int number : numbers)
            n += logOf(Entry::Write, number).size();
        return n;
    }

    double kvBefore = 0;
    double kpBefore = 0;
};

TEST_F(KvKpFaults, AGainAtItsMaximumEndsTheRunInErrorWithOneBoxAndNoWriteOfThePhase) {
    runTo(QStringLiteral("INCR KV MOTION"));
    param(1)->Value()->setDblValue(65535);
    sim()->clearLog();
    clock.clock.advanceMs(kTickMs);
    EXPECT_EQ(tuner->RunState(), 5);
    EXPECT_EQ(stops(), QStringList{QStringLiteral(
                           "StoppingForError Error tuning KvKp: Shutdown while tuning KvKp. Gain hit max value! ERROR")});
    EXPECT_EQ(writesOf({1, 296, 168}), 0) << "no gain and no clean-up written after the check";
    EXPECT_TRUE(dialogs.shown.empty()) << "the box comes after the tick";
    QCoreApplication::sendPostedEvents();
    ticks(5);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Auto-Tune Error"));
    EXPECT_EQ(value(1), kvBefore) << "the snapshot is back";
}

TEST_F(KvKpFaults, AWriteRefusedMidSearchEndsTheRunInErrorAndTheSnapshotComesBack) {
    runTo(QStringLiteral("INCR KP RING"));
    sim()->failWrite(296, netlib::NetErrors::WriteFailed);
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() != 1; }, 20000));
    EXPECT_EQ(tuner->RunState(), 5) << "never completed with what the search left";
    ASSERT_EQ(stops().size(), 1);
    EXPECT_TRUE(stops()[0].startsWith(QStringLiteral("StoppingForError Error tuning KvKp: "))) << "the phase's name";
    EXPECT_TRUE(debug.contains(QStringLiteral("Error tuning KvKp")));
    ticks(5);
    EXPECT_EQ(value(1), kvBefore) << "the snapshot is back (Kp cannot be written)";
    EXPECT_EQ(logOf(Entry::Commit).size(), 0);
}

TEST_F(KvKpFaults, ACablePulledMidSearchLeavesTheGainsFromBeforeTheTuneAfterTheNodeReset) {
    runTo(QStringLiteral("REMOVE OS"));
    ASSERT_GT(tuner->context().work().bestKv, 0) << "a best set is on record";
    netlib::PhysDriveObj* axis = node();
    netlib::sim::SimNode* simAxis = sim();
    netlib::sim::SimControl::hub(*net, 3)->setCablePulled(true);
    ticks(2);
    EXPECT_EQ(tuner->RunState(), 5);
    EXPECT_EQ(stops(), QStringList{connectionLostEvent("KvKp")});
    ticks(20);
    netlib::sim::SimControl::hub(*net, 3)->setCablePulled(false);
    ASSERT_TRUE(runUntil([&] { return axis->IsOnline(); }, 10000));
    axis->ResetNode();
    EXPECT_TRUE(runUntil([&] { return axis->Param(1)->Value()->DblValue() == kvBefore; }, 10000));
    EXPECT_EQ(axis->Param(296)->Value()->DblValue(), kpBefore);
    EXPECT_EQ(simAxis->logCount(Entry::Commit), 0) << "the best set was not committed";
}

// ---------------------------------------------------------------------------
// The step-resonance detune and Kv search on the node
// ---------------------------------------------------------------------------

class StepResonanceOnNode : public KvKpConvergence {
protected:
    /// The scenario's "Axis A" enabled with the start gains of a tuning (torque row 0), the
    /// KV_KP step set-up made, Kv and kvCeiling as given.
    void prepare(const QString& scenario, double kv, double kvCeiling) {
        start(scenario == QLatin1String("built-in") ? netlib::sim::Scenario::builtIn()
                                                    : netlib::sim::Scenario::load(scenario));
        onlyInit();
        setStroke(-8000, 8000);
        tuner->SetInitGains();
        node()->setEnableReq(true);
        ticks(10);
        PhaseContext& c = ctx();
        c.stepTest().KvKpStepSetup(c);
        param(1)->Value()->setDblValue(kv);
        c.work().kvCeiling = kvCeiling;
        c.stepTest().restartResonMove();
        ticks(20);
    }
    PhaseContext& ctx() { return tuner->context(); }
    /// One detune from its start to its end (its last call's result in detuned).
    bool detune() {
        PhaseContext& c = ctx();
        detuned = resonance.StepResonDetune(c);
        return runUntil(
            [&] {
                detuned = resonance.StepResonDetune(c);
                return detuned != ResonProgress::Running;
            },
            60000);
    }
    /// One StepResonSearch from its entry to its end.
    bool resonSearch() {
        bool entry = true;
        return runUntil(
            [&] {
                return resonance.StepResonSearch(ctx(), std::exchange(entry, false), true) ==
                       Progress::Finished;
            },
            60000);
    }
    QStringList comments(const QString& type) const {
        QStringList out;
        for (const LogLine& l : logLines())
            if (l[QStringLiteral("MsgType")] == type) out << l[QStringLiteral("Comment")];
        return out;
    }
    int lines(const QString& type) const { return int(comments(type).size()); }

    StepResonance resonance;
    ResonProgress detuned = ResonProgress::Running;
};

TEST_F(StepResonanceOnNode, TheDetuneStepsTheTorqueRowsAndRaisesKvBackByQuarterSteps) {
    // resonance-700 rings at Kv 30000: Kv is lowered (more than one step above the ceiling),
    // then the torque rows go down until the line is gone, and Kv comes back up to 1.2 x the ceiling
    prepare(QStringLiteral("resonance-700"), 30000, 20000);
    const double bias = ctx().work().measuredTrqBias;
    param(67)->Refresh();
    const double from = value(67);
    ASSERT_TRUE(detune());
    EXPECT_TRUE(comments(QStringLiteral("Debug")).contains(QStringLiteral("kvDetuneSteps = 1.25")));
    EXPECT_EQ(comments(QStringLiteral("Transition")),
              QStringList{QStringLiteral("Trq detuned and resonance removed")});
    EXPECT_EQ(value(1), 24000) << "never above 1.2 x the ceiling";
    EXPECT_LT(value(7), ctx().node().tuneXml()->TrqTableKip(0));
    EXPECT_EQ(detuned, ResonProgress::EndsSearch) << "Kv above the ceiling ends the calling search";
    EXPECT_NE(ctx().work().measuredTrqBias, bias) << "the moves' torque is averaged into the bias";
    param(67)->Refresh();
    EXPECT_EQ(value(67), from) << "each cycle steps out and back";
    EXPECT_EQ(lines(QStringLiteral("Forcing trigger")), 0);
}

TEST_F(StepResonanceOnNode, ACaptureThatDoesNotTriggerIsForcedAfterOneSecond) {
    prepare(QStringLiteral("built-in"), 20000, 20000);
    sim()->failMotion(QStringLiteral("MovePosn"), netlib::NetErrors::WriteFailed);
    const double t0 = clock.clock.nowMs();
    ASSERT_TRUE(detune());
    EXPECT_EQ(lines(QStringLiteral("Forcing trigger")), 2) << "the move out and the move back";
    EXPECT_GE(clock.clock.nowMs() - t0, 2000);
    EXPECT_EQ(value(1), 20000) << "a clean cycle leaves Kv";
}

TEST_F(StepResonanceOnNode, TheKvSearchRaisesKvByHalfStepsAndEndsWithTheMoveHome) {
    prepare(QStringLiteral("built-in"), 24000, 26000); // a rigid load: no line on the way up
    PhaseContext& c = ctx();
    // a step test first, so the search has a start position to go back to
    c.stepTest().restart();
    ASSERT_TRUE(
        runUntil([&] { return c.stepTest().PosnStepMove(c, 0.0, false, false) == Progress::Finished; }));
    const std::int32_t home = c.stepTest().testPosn();
    const long long testsBefore = c.work().stepTests;
    ASSERT_TRUE(resonSearch());
    // 20000 at the entry, then 21909 and 24000 by half steps, each with a step test
    EXPECT_EQ(value(1), 24000);
    EXPECT_EQ(c.work().stepTests - testsBefore, 2);
    EXPECT_EQ(comments(QStringLiteral("Stop Step Resonance")),
              QStringList{QStringLiteral("Sent home move to %1").arg(home)});
    EXPECT_EQ(c.torque().trqSel(), 1) << "the torque detune owed at or below the ceiling";
    param(68)->Refresh();
    // no integrator at these gains: the hanging load rests where its sliding friction leaves it
    EXPECT_NEAR(value(68), home, 40);
}

TEST_F(StepResonanceOnNode, AKvTooLowOnEntranceStepsTheTorqueRowsInstead) {
    prepare(QStringLiteral("built-in"), 11000, 20000);
    PhaseContext& c = ctx();
    ASSERT_TRUE(resonSearch());
    EXPECT_TRUE(comments(QStringLiteral("Debug")).contains(QStringLiteral("Kv too low on entrance. Detune")));
    EXPECT_EQ(value(1), 11000);
    EXPECT_GE(c.torque().trqSel(), 1);
}

} // namespace
