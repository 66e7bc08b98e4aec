// RESON and KI_KNV: the traverse plan and the integrator's start values as tables,
// and RESON on the simulated "Axis A": out and back over the travel and home, one
// way for 25 revolutions in either direction, and the bound of the KV_KP <-> RESON
// loop.

#include "TunerFixture.h"

#include "halvane/phases/KiKnvPhase.h"
#include "halvane/phases/ResonPhase.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuninglog/TuningLog.h"

#include <QtCore/QFile>
#include <cmath>

using namespace halvane;
using tunertest::Entry;

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

namespace {

struct PlanCase {
    const char* what;
    double cpr, strokeMin, strokeMax, position;
    bool unidirectional, stepDirPositive;
    double traverse;
    bool premove;
    double premoveTarget;
    int segments;
};

/// The move limits as the node reads them back: 50 rpm, ten times that per second.
ResonPhase::StrokeInputs inputsOf(const PlanCase& c) {
    ResonPhase::StrokeInputs in;
    in.countsPerRev = c.cpr;
    in.strokeMin = c.strokeMin;
    in.strokeMax = c.strokeMax;
    in.position = c.position;
    in.unidirectional = c.unidirectional;
    in.stepDirPositive = c.stepDirPositive;
    in.velocity = ResonPhase::moveVelocity(c.cpr, 1.0, 1e9);
    in.accel = in.velocity * 10.0;
    return in;
}

} // namespace

TEST(ResonPlan, TraverseWithinTheTravelInSegmentsOfAboutOneSecond) {
    const PlanCase cases[] = {
        // 90000 counts at 8333.33 counts/s and 83333.3 counts/s^2: 10.9 s, 11 segments
        {"centred travel", 10000, 0, 100000, 0, false, true, 90000, false, 0, 11},
        // from 50000 the traverse does not fit: it starts at an end so that it ends at the other
        {"from the middle, up", 10000, 0, 100000, 50000, false, true, 90000, true, 5000, 11},
        {"from the middle, down", 10000, 0, 100000, 50000, false, false, -90000, true, 95000, 11},
        // 25 revolutions at most; this one fits from where the motor is
        {"travel wider than 25 revolutions", 8000, -1e6, 1e6, 0, false, true, 200000, false, 0, 30},
        // one way: 25 revolutions in the step direction, whatever the travel
        {"one way up", 8000, 0, 16000, 8000, true, true, 200000, false, 0, 30},
        {"one way down", 8000, 0, 16000, 8000, true, false, -200000, false, 0, 30},
        // nothing left inside the margins: no traverse, one segment of nothing (never a division by 0)
        {"no travel", 8000, 1000, 1000, 1000, false, true, 0, false, 0, 1},
        {"travel inside the margins", 8000, 0, 800, 400, false, false, 0, false, 0, 1},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ResonPhase::StrokePlan p = ResonPhase::planStroke(inputsOf(c));
        EXPECT_DOUBLE_EQ(p.traverse, c.traverse);
        EXPECT_EQ(p.premoveNeeded, c.premove);
        if (c.premove) EXPECT_DOUBLE_EQ(p.premoveTarget, c.premoveTarget);
        EXPECT_EQ(p.segments, c.segments);
        EXPECT_DOUBLE_EQ(p.segmentDist * p.segments, c.traverse);
        EXPECT_TRUE(std::isfinite(p.segmentDist));
    }
    // The worked example in full.
    const ResonPhase::StrokePlan p = ResonPhase::planStroke(inputsOf(cases[0]));
    EXPECT_DOUBLE_EQ(p.lo, 5000);
    EXPECT_DOUBLE_EQ(p.hi, 95000);
    EXPECT_NEAR(ResonPhase::moveVelocity(10000, 1, 20000), 8333.33, 0.01);
    EXPECT_DOUBLE_EQ(ResonPhase::moveVelocity(10000, 1, 10000), 7500) << "three quarters of P42";
    EXPECT_NEAR(p.moveTimeSec, 10.9, 1e-9);
    EXPECT_NEAR(p.segmentDist, 8181.8, 0.05);
}

TEST(ResonPlan, SegmentsRoundHalvesToEven) {
    const std::pair<double, int> cases[] = {{0.0, 1}, {0.4, 1}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {10.9, 11}};
    for (const auto& [t, n] : cases)
        EXPECT_EQ(ResonPhase::segmentCount(t), n) << t << " s";
}

TEST(KiKnvStart, StartValuesAndTheKnvWrittenBack) {
    EXPECT_DOUBLE_EQ(KiKnvPhase::startKiZero(400), 5) << "400 x 0.005 = 2 is below 5";
    EXPECT_DOUBLE_EQ(KiKnvPhase::startKiZero(2000), 10);
    EXPECT_DOUBLE_EQ(KiKnvPhase::startKiOut(2000, 8), 10) << "2000 x 0.005 = 10 above 8.4";
    // Ki-out is a whole number: 1.05 x 8 = 8.4 becomes 9, never 8 below it.
    EXPECT_DOUBLE_EQ(KiKnvPhase::startKiOut(400, 8), 9);
    EXPECT_DOUBLE_EQ(KiKnvPhase::kiOutFloor(20), 21);
    EXPECT_DOUBLE_EQ(KiKnvPhase::knvResult(800), 1040);
}

// ---------------------------------------------------------------------------
// RESON on the node
// ---------------------------------------------------------------------------

namespace {

class ResonOnNode : public tunertest::TunerFixture {
protected:
    /// INIT and RESON alone on "Axis A" with its factory gains, the travel given.
    void runReson(double strokeMin, double strokeMax) {
        start();
        onlyInit();
        tuner->options().TuneResonanceStroke = true;
        setStroke(strokeMin, strokeMax);
        tuner->SaveTuning();
        tuner->StartTuning();
        runUntil(
            [&] {
                watchPosition();
                return tuner->RunState() != 1;
            },
            1'000'000);
    }
    void watchPosition() {
        if (!tuner->TuneStateEnumStr().startsWith(QLatin1String("RESON"))) return;
        const double p = value(68);
        if (!seen) {
            lowest = highest = p;
            seen = true;
        }
        lowest = std::min(lowest, p);
        highest = std::max(highest, p);
    }
    /// Tuning-log lines (the message type and the comment).
    QStringList logTypes() const {
        QFile f(logFile());
        QStringList out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        const int comment = TuningLog::columns().indexOf(QStringLiteral("Comment"));
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QStringList cols = QString::fromLocal8Bit(line).split(QLatin1Char('\t'));
            if (cols.size() > 1) out << (cols.first() + QLatin1Char(' ') + cols.value(comment)).trimmed();
        }
        return out;
    }
    /// The relative moves of the traverse (the step tests' moves back are shorter).
    QList<double> segmentMoves(double minCounts) const {
        QList<double> out;
        for (const Entry& e : motions(QStringLiteral("MovePosn")))
            if (e.number == 1 && std::abs(e.value) >= minCounts) out << e.value;
        return out;
    }

    /// INIT and RESON one way, up or down.
    void runOneWay(bool up);

    bool seen = false;
    double lowest = 0, highest = 0;
};

} // namespace

TEST_F(ResonOnNode, TraverseGoesOutAndBackWithinTheTravelAndEndsWhereItBegan) {
    runReson(-8000, 8000);
    ASSERT_EQ(tuner->RunState(), 2) << events.join(QLatin1Char('\n')).toStdString();
    // margins of 20 degrees or 5 % of the travel: 800 counts; 14400 counts in about 2.3 s: 2 segments
    const QList<double> segments = segmentMoves(7000);
    ASSERT_EQ(segments.size(), 4);
    EXPECT_EQ(std::abs(segments[0]), 7200);
    EXPECT_EQ(segments[0], segments[1]);
    EXPECT_EQ(segments[2], -segments[0]);
    EXPECT_EQ(segments[3], -segments[0]);
    EXPECT_GE(lowest, -8000);
    EXPECT_LE(highest, 8000);
    EXPECT_GE(highest - lowest, 14300);
    // a step test before each segment, one more at the start: 2 x 2 + 1
    EXPECT_EQ(tuner->context().work().stepTests, 5);
    const QStringList log = logTypes();
    const int full = log.indexOf(QStringLiteral("Transition Full stroke complete"));
    ASSERT_GE(full, 0);
    EXPECT_EQ(log.indexOf(QStringLiteral("Res Tune Complete")), full + 1) << "no Kp-zero search: KV_KP is off";
    EXPECT_EQ(log.filter(QStringLiteral("ResonChk")).size() - log.filter(QStringLiteral("StepResonChk")).size(),
              4)
        << "each segment move's capture is checked";
    EXPECT_FALSE(log.contains(QStringLiteral("Reson Retune")));
    // back where RESON began (a premove went to one end first); the completion disables the
    // motor as it was before the run, and it coasts a few counts
    EXPECT_NEAR(value(67), tuner->context().work().startPosn, 4);
}

void ResonOnNode::runOneWay(bool up) {
    start();
    onlyInit();
    tuner->options().TuneResonanceStroke = true;
    tuner->options().Unidirectional = true;
    tuner->options().StepDirPositive = up;
    setStroke(-8000, 8000);
    tuner->StartTuning();
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() != 1; }, 1'000'000));
    ASSERT_EQ(tuner->RunState(), 2);
    const QList<double> segments = segmentMoves(6000);
    double sum = 0;
    for (double d : segments)
        sum += d;
    EXPECT_EQ(segments.size(), 30);
    EXPECT_NEAR(sum, up ? 200000 : -200000, 30);
    // no move back: the motor stays where the last segment and the step tests took it (and
    // coasts a few counts once the completion has disabled it, as it was before the run)
    EXPECT_NEAR(value(67), tuner->context().work().startPosn + sum + 31 * tuner->context().work().stepSize, 4);
}

TEST_F(ResonOnNode, OneWayUpRunsTwentyFiveRevolutionsAndStaysThere) {
    runOneWay(true);
}

TEST_F(ResonOnNode, OneWayDownRunsTwentyFiveRevolutionsAndStaysThere) {
    runOneWay(false);
}

TEST_F(ResonOnNode, AResonanceThatKeepsShowingStopsTheRunAfterTenRetunes) {
    start();
    setStroke(-8000, 8000);
    TunerOptions& o = tuner->options();
    o.TuneKiKnv = o.TuneKfa = o.TuneKfv = o.TuneKfj = false;
    const double kvBefore = value(1);
    tuner->SaveTuning();
    tuner->StartTuning();
    ASSERT_TRUE(runUntil([&] { return tuner->TuneStateEnumStr().startsWith(QLatin1String("RESON")); }, 1'000'000));
    // From here every torque capture shows a "resonance" (any line over its smoothed spectrum), while
    // the step analyses of KV_KP never do: no retune can remove it.
    tuner->setting(TunerSetting::ResonThreshDb)->Value()->setDblValue(0);
    tuner->setting(TunerSetting::ResonMinAmplThresh)->Value()->setDblValue(1e-9);
    tuner->setting(TunerSetting::ResTrackingThreshDb)->Value()->setDblValue(1000);
    int retunes = 0;
    QString last;
    ASSERT_TRUE(runUntil(
        [&] {
            const QString s = tuner->TuneStateEnumStr();
            if (s.startsWith(QLatin1String("KV_KP_RETUNE")) && !last.startsWith(QLatin1String("KV_KP_RETUNE")))
                ++retunes;
            last = s;
            return tuner->RunState() != 1;
        },
        5'000'000));
    EXPECT_EQ(tuner->RunState(), 5);
    EXPECT_EQ(retunes, ResonPhase::kMaxRetunes);
    EXPECT_TRUE(
        events.contains(QStringLiteral("StoppingForError Error tuning Resonance: Resonance not removed after 10 retunes ERROR")));
    ticks(2);
    EXPECT_EQ(value(1), kvBefore) << "the snapshot went back";
}
