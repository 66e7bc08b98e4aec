// Full auto-tune runs, every option set, on each shipped load (the scenario's seed
// makes each run repeat): INIT, TRQ_BIAS, KV_KP, RESON (KV_KP_RETUNE and RESON
// again while a resonance shows), KI_KNV, KFA, KFV and KFJ to COMPLETE. The gains
// are held to the plant's ideal values where the tuner can reach them
// (src/netlib/sim/motor/MODEL.md), a final step with the committed gains is clean,
// and the gains survive a node reset. Also: a cable pulled during a KFV capture and
// a node reset while a run is paused.

#include "TunerFixture.h"

#include "halvane/tuner/PositionStepTest.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TuningLog.h"
#include "netlib/api/NetErrors.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/motor/ServoScaling.h"

#include <QtCore/QFile>
#include <cmath>

using namespace halvane;
using tunertest::Entry;

namespace {

/// One line of the tuning log, by column name.
struct LogLine {
    QStringList fields;
    QString operator[](const QString& column) const {
        return fields.value(TuningLog::columns().indexOf(column));
    }
    double number(const QString& column) const {
        QString text = (*this)[column];
        return text.remove(QLatin1Char(',')).toDouble();
    }
};

/// The gains a run leaves (node parameter numbers).
constexpr int kGains[] = {1, 296, 298, 295, 297, 10, 5, 4, 6, 7, 8, 354, 49};

/// The final step settles within this (the integrator's pull-back included).
constexpr double kFinalSettleMs = 500;

struct Outcome {
    int runState = 0;
    QList<LogLine> log;
    QHash<int, double> gains;
    StepResponseResult finalStep;
    ResonanceResult finalStepResonance;

    /// The major states the run went through, in order (from its state events).
    QStringList phases;
    QList<const LogLine*> withType(const QString& type) const {
        QList<const LogLine*> out;
        for (const LogLine& l : log)
            if (l[QStringLiteral("MsgType")] == type) out << &l;
        return out;
    }
    /// Frequencies of the resonances the run's checks found.
    QList<double> resonances() const {
        QList<double> out;
        for (const LogLine& l : log)
            if (l[QStringLiteral("MsgType")].endsWith(QLatin1String("ResonChk")) &&
                l[QStringLiteral("Resonating")] == QLatin1String("True"))
                out << l.number(QStringLiteral("ResonFreq"));
        return out;
    }
    std::string describe() const {
        QStringList g;
        for (int n : kGains)
            g << QStringLiteral("P%1 %2").arg(n).arg(gains.value(n));
        return QStringLiteral("run state %1; %2; phases %3; final step %4 OS (%5, %6), settles in %7 ms, "
                              "line %8 dB")
            .arg(runState)
            .arg(g.join(QStringLiteral(", ")))
            .arg(phases.join(QLatin1Char(' ')))
            .arg(finalStep.numOS)
            .arg(finalStep.os1Ampl)
            .arg(finalStep.os2Ampl)
            .arg(finalStep.settlingTime)
            .arg(finalStepResonance.resonLvl)
            .toStdString();
    }
};

class FullRun : public tunertest::TunerFixture {
protected:
    /// A run with every option set on the scenario's "Axis A" over the travel given.
    Outcome tune(const QString& scenario, double strokeMin, double strokeMax) {
        const netlib::sim::Scenario sc = scenario == QLatin1String("built-in") ? netlib::sim::Scenario::builtIn()
                                                                                : netlib::sim::Scenario::load(scenario);
        m_plant = sc.hubs.at(0).nodes.at(0).plant;
        start(sc);
        setStroke(strokeMin, strokeMax);
        for (int n : kGains)
            before[n] = value(n);
        tuner->SaveTuning();
        tuner->StartTuning();
        runUntil(
            [&] {
                watchPosition();
                return tuner->RunState() != 1;
            },
            3'000'000);
        Outcome o;
        o.runState = tuner->RunState();
        for (int n : kGains)
            o.gains[n] = value(n);
        o.log = logLines();
        for (const QString& state : tuneStates) {
            const QString major = state.section(QLatin1Char(':'), 0, 0);
            if (o.phases.isEmpty() || o.phases.last() != major) o.phases << major;
        }
        if (o.runState == 2) {
            o.finalStep = finalStep(false).step;
            o.finalStepResonance = finalStep(true).resonance;
        }
        RecordProperty("outcome", o.describe());
        return o;
    }
    void watchPosition() {
        if (!tuner->TuneStateEnumStr().startsWith(QLatin1String("RESON"))) return;
        const double p = value(68);
        lowest = std::min(lowest, p);
        highest = std::max(highest, p);
    }
    QList<LogLine> logLines() const {
        QFile f(logFile());
        QList<LogLine> out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (int i = 1; i < lines.size(); ++i)
            if (!lines[i].trimmed().isEmpty())
                out << LogLine{QString::fromLocal8Bit(lines[i]).split(QLatin1Char('\t'))};
        return out;
    }
    /// A 30 degree step with the gains the run left, through the tuner's own step test: the
    /// following error analysed, or the torque command checked for resonance.
    CaptureResults finalStep(bool resonCheck) {
        PhaseContext& c = tuner->context();
        c.capture().results().step.captureMs = 500;
        c.stepTest().SetupStepMove(c);
        runUntil([&] { return c.stepTest().PosnStepMove(c, 0.0, false, resonCheck) == Progress::Finished; },
                 20000);
        return c.capture().results();
    }
    /// The node reset; true once the node answers again.
    bool resetNode() {
        node()->ResetNode();
        ticks(2);
        return runUntil([&] { return node()->IsOnline() && node()->IsReady(); }, 10000);
    }
    /// Every criterion a complete run on any load meets.
    /// kfaFound: whether the run's Kfa must lie within a fifth of the plant's ideal (MODEL.md, "Ideal
    /// feed-forwards"); where it does not, MODEL.md's full-run table says why.
    void expectCompleteAndSound(const Outcome& o, bool kfaFound = true) {
        const std::string d = o.describe();
        ASSERT_EQ(o.runState, 2) << d << "\n" << events.join(QLatin1Char('\n')).toStdString();
        const QStringList& phases = o.phases;
        for (const char* phase : {"INIT", "TRQ_BIAS", "KV_KP", "RESON", "KI_KNV", "KFA", "KFV", "KFJ"})
            EXPECT_TRUE(phases.contains(QLatin1String(phase))) << phase << ": " << d;
        if (kfaFound) {
            const double ideal = netlib::sim::servo::idealKfa(plant(), 8000);
            EXPECT_NEAR(o.gains[5], ideal, 0.2 * ideal) << d;
        }
        const double ki0 = o.gains[297], kiOut = o.gains[298];
        EXPECT_GE(ki0, 1) << d;
        EXPECT_GE(kiOut, 1.05 * ki0) << d;
        // The final step with every gain the run left: stable and settled. (Knv's term adds to the
        // proportional path after the step, and the loop rings once more, see MODEL.md.)
        EXPECT_GT(o.finalStep.settlingTime, 0) << d;
        EXPECT_LT(o.finalStep.settlingTime, kFinalSettleMs) << d;
        EXPECT_LT(o.finalStep.os1Ampl, 0.35) << d;
        EXPECT_LE(o.finalStepResonance.resonLvl, tuner->setting(TunerSetting::ResonThreshDb)->Value()->DblValue())
            << d;
        // The tuned gains are the node's own now.
        ASSERT_TRUE(resetNode());
        for (int n : kGains)
            EXPECT_EQ(value(n), o.gains[n]) << "P" << n << " after the reset";
    }
    /// The Knv the run leaves against Ki-out: at most perKi times it.
    static void expectKnvWithin(const Outcome& o, double perKi) {
        EXPECT_LE(o.gains[10], perKi * o.gains[298]) << o.describe();
    }
    /// The run found at least one resonance, every one between lowHz and highHz.
    static void expectLinesWithin(const Outcome& o, double lowHz, double highHz) {
        const QList<double> found = o.resonances();
        ASSERT_FALSE(found.isEmpty()) << o.describe();
        for (double f : found)
            EXPECT_TRUE(f >= lowHz && f <= highHz) << f << " Hz";
    }
    /// The plant of the scenario the run was made on.
    netlib::sim::MotorPlant plant() const { return m_plant; }
    int retunes(const Outcome& o) const { return o.withType(QStringLiteral("Reson Retune")).size(); }

    QHash<int, double> before;
    double lowest = 1e12, highest = -1e12;
    netlib::sim::MotorPlant m_plant;
};

} // namespace

TEST_F(FullRun, BuiltInMotor) {
    const Outcome o = tune(QStringLiteral("built-in"), -8000, 8000);
    expectCompleteAndSound(o);
    expectKnvWithin(o, 1000);
    EXPECT_EQ(retunes(o), 0) << "a rigid load";
}

TEST_F(FullRun, InertiaMismatch) {
    const Outcome o = tune(QStringLiteral("inertia-mismatch"), -8000, 8000);
    expectCompleteAndSound(o);
    // Ki is a whole number and only 2-4 on this load; the Knv search goes on past 1000 Ki while the
    // first overshoot keeps shrinking (it stops at 1000 Ki only once the overshoot stays).
    expectKnvWithin(o, 2000);
    EXPECT_EQ(retunes(o), 0) << "a rigid load";
}

TEST_F(FullRun, Resonance250OnTheSmallestTravelRetunesAtItsLine) {
    // On the smallest travel the tuner accepts (45 degrees), 333-count steps: KV_KP is no longer
    // torque-limited at Kv 24883 and ends at Kv 29860, where a segment move shows the coupling's
    // closed-loop line; the retune takes Kv back a step. (On wider travels, 667-count steps, KV_KP
    // ends torque-limited at 24883, below any line, and no retune follows.)
    const Outcome o = tune(QStringLiteral("resonance-250"), -500, 500);
    expectCompleteAndSound(o);
    expectKnvWithin(o, 1000);
    expectLinesWithin(o, 250, 400);
    EXPECT_GE(retunes(o), 1);
}

TEST_F(FullRun, Resonance700FindsItsLineAndDetunesTheTorqueLoop) {
    const Outcome o = tune(QStringLiteral("resonance-700"), -8000, 8000);
    expectCompleteAndSound(o);
    expectKnvWithin(o, 1000);
    expectLinesWithin(o, 600, 900);
    EXPECT_LT(o.gains[7], 1000) << "the torque loop below the table's first row";
}

TEST_F(FullRun, VaryingStiffnessStaysInTheTravelAndEndsWithoutALine) {
    // Four revolutions of travel, the coupling stiff in part of it: KV_KP ends at Kv 10000, where no
    // segment of the traverse shows the coupling's line, so no retune follows.
    const Outcome o = tune(QStringLiteral("varying-stiffness"), -32000, 0);
    expectCompleteAndSound(o);
    expectKnvWithin(o, 1000);
    for (double f : o.resonances())
        EXPECT_TRUE(f >= 300 && f <= 450) << f << " Hz";
    EXPECT_GE(lowest, -32000);
    EXPECT_LE(highest, 0);
    EXPECT_FALSE(o.withType(QStringLiteral("Transition")).isEmpty());
}

TEST_F(FullRun, HighFriction) {
    const Outcome o = tune(QStringLiteral("high-friction"), -8000, 8000);
    expectCompleteAndSound(o);
    expectKnvWithin(o, 1100);
    EXPECT_EQ(retunes(o), 0) << "a rigid load";
}



// ---------------------------------------------------------------------------
// Faults during a full run
// ---------------------------------------------------------------------------

TEST_F(FullRun, ACablePulledDuringAKfvCaptureEndsInErrorAndTheResetNodeHasItsGainsFromBefore) {
    start();
    setStroke(-8000, 8000);
    for (int n : kGains)
        before[n] = value(n);
    tuner->SaveTuning();
    tuner->StartTuning();
    // KV_KP, RESON and KI_KNV have written their gains; Ki-out is 0 while a KFV move is captured.
    ASSERT_TRUE(runUntil(
        [&] { return tuner->TuneStateEnumStr() == QStringLiteral("KFV: COARSE") && value(298) == 0; },
        1'000'000));
    EXPECT_NE(value(1), before[1]);
    netlib::PhysDriveObj* axis = node();
    netlib::sim::SimControl::hub(*net, 3)->setCablePulled(true);
    ticks(2);
    EXPECT_EQ(tuner->RunState(), 5);
    EXPECT_TRUE(events.contains(connectionLostEvent()));
    ticks(20);
    EXPECT_TRUE(logOf(Entry::Commit).isEmpty());
    netlib::sim::SimControl::hub(*net, 3)->setCablePulled(false);
    ASSERT_TRUE(runUntil([&] { return axis->IsOnline(); }, 10000));
    ASSERT_TRUE(resetNode());
    for (int n : kGains)
        EXPECT_EQ(value(n), before[n]) << "P" << n;
    EXPECT_TRUE(logOf(Entry::Commit).isEmpty());
}

TEST_F(FullRun, ANodeResetWhileARunIsPausedStopsItAndCommitsNothing) {
    start();
    setStroke(-8000, 8000);
    for (int n : kGains)
        before[n] = value(n);
    tuner->SaveTuning();
    tuner->StartTuning();
    ASSERT_TRUE(runUntil([&] { return tuner->TuneStateEnumStr().startsWith(QLatin1String("KI_KNV: INCR")); },
                         1'000'000));
    tuner->PauseTuning();
    sim()->clearLog();
    ASSERT_TRUE(resetNode());
    EXPECT_EQ(tuner->RunState(), 5);
    EXPECT_TRUE(events.contains(QStringLiteral("StoppingForError Node reset during the run ERROR")));
    EXPECT_EQ(tuner->TuneStateEnumStr(), QStringLiteral("IDLE: IDLE"));
    ticks(20);
    EXPECT_TRUE(logOf(Entry::Commit).isEmpty());
    for (int n : kGains)
        EXPECT_EQ(value(n), before[n]) << "P" << n << ": the node's own values, nothing written after the reset";
    EXPECT_TRUE(logOf(Entry::Write, 1).isEmpty());
}
