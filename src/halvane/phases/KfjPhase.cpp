/*
 * Scans the jerk feed-forward over fixed ratios of Kfa and keeps the ratio with the smallest error
 * swing. Each call of the search either waits, starts a move or analyses a capture; m_ratio and
 * m_choice hold the scan's place and its best point between calls. A retry throws the whole scan
 * away, so the points compared come from the same move and range. Kfa has to be settled
 * beforehand, because both the skip test and each trial gain are computed from it.
 */
#include "halvane/phases/KfjPhase.h"

#include "halvane/tuner/PhaseContext.h"
#include "halvane/analysis/SampleStats.h"
#include "halvane/tuner/TestMoves.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"

#include <cmath>

namespace halvane {

namespace {
/// The gains the phase finds.
constexpr int kFound[] = {TuningParam::Kfj};
} // namespace

const PhaseInfo KfjPhase::kInfo{
    .state = 10,
    .name = "KFJ",
    .errorName = "Kfj",
    .option = &TunerOptions::TuneKfj,
    .results = kFound,
    .estimateSec = 60,
    .words = "Tuning Kfj",
    .box = {"chkTuneKfj", "Tune Kfj", "The run tunes the jerk feed-forward (phase KFJ)."},
};

namespace {

double kfa(const PhaseContext& ctx) {
    return ctx.node().held(TuningParam::Kfa).Value()->DblValue();
}

} // namespace

// A Kfa of exactly 300,000 still runs the scan. When the phase is skipped, Kfj is set to 0 here,
// since no later step would do it.
bool KfjPhase::skipped(PhaseContext& ctx) {
    const double a = kfa(ctx);
    if (a > 0 && a <= kMaxKfa) return false;
    setGain(ctx, 0);
    return true;
}

void KfjPhase::setup(PhaseContext& ctx) {
    setGain(ctx, 0);
    ctx.testMoves().DesignTestMove(ctx, 10.0, 0.25);
    prepareTestMoves(ctx, 1.0);
    m_captureSetupNeeded = true;
}

// The fine flag is ignored, as the scan is the whole search.
Progress KfjPhase::search(PhaseContext& ctx, bool entry, bool) {
    TunerBinding& b = ctx.node();
    TuneWorkingValues& work = ctx.work();
    TunerCapture& cap = ctx.capture();
    const TestMoves::Move& move = ctx.testMoves().move();
    Measurement& m = m_m;

    if (entry || m.retry) {
        beginMeasurement(ctx, m, m.retry);
        // Points taken with another speed or range cannot be compared with new ones, so the choice
        // is emptied along with the ratio.
        m_ratio = 0;
        m_choice = {};
        // A scan that starts again measures its first point without jerk feed-forward.
        setGain(ctx, 0);
    }

    if (!m.moving) {
        if (!readyToMove(ctx, m.level * move.ms + b.nodeParam(TuningParam::SculptTime)->Value()->DblValue()))
            return Progress::Running;
        const double level = m.level;
        // Level 3, for example, gives a ninth of the acceleration and a third of the velocity.
        b.held(TuningParam::MoveAcc).Value()->setDblValue(move.accel / (level * level));
        b.held(TuningParam::MoveVel).Value()->setDblValue(move.vel / level);
        commandMove(ctx, m.forward, move.dist);
        m.moving = true;
    }
    if (cap.waitForScope) return Progress::Running;

    // The peak-to-peak following error, the mean of the capture's two halves.
    takeCapture(ctx, m);
    const CaptureResults& r = cap.results();
    const std::int32_t n = static_cast<std::int32_t>(r.samples.size()) - 1;
    const std::int32_t half = FeedForwardRules::clng(n / 2.0);
    // Measuring each half by itself keeps a constant offset between the halves out of the result.
    // Swings of 12 and 8 give 10.
    m.tracking += SampleStats::PeakToPeakSample(r.samples, 0, half, r.monitor.gain) / 2.0 +
                  SampleStats::PeakToPeakSample(r.samples, half, n, r.monitor.gain) / 2.0;
    if (!forwardAndBackDone(ctx, m)) return Progress::Running;

    // With a distance of 500 and a step size of 200, level 2 (250) may still slow to 3, but level
    // 3 (167) may not. A saturated capture that can't be slowed further is used as it is. This
    // test precedes the clipping test, so a capture with both faults is slowed first.
    if (m.saturated && move.dist / m.level > work.stepSize && m.level < 4) {
        m.retry = true;
        ++m.level;
        logLevel(ctx, m.level, QStringLiteral("Saturated"));
        return Progress::Running;
    }
    // Widening the range restarts the scan, so only the first point may ask for it; a later one
    // that clips is kept as measured.
    if (m_ratio == 0 && m.peak > 0.95) {
        widenRange(ctx, m_rangeFactor);
        m.retry = true;
        return Progress::Running;
    }
    if (!ctx.options().Unidirectional) m.tracking /= 2.0;
    const double ratio = b.countsRatio();
    logTracking(ctx, QStringLiteral("Pk-Pk tracking = "), m.tracking * ratio);
    m_choice.add(m_ratio, m.tracking, ratio);
    m_ratio += 0.5;
    // Steps of 0.5 are exact in floating point, so 4.0 is still measured and the scan ends at 4.5.
    // A Kfa of 2000 with a best ratio of 1.5 gives a Kfj of 3000.
    if (m_ratio > 4.0) {
        setGain(ctx, kfa(ctx) * m_choice.bestRatio());
        return Progress::Finished;
    }
    // The next point.
    m.moving = false;
    // These fields are reset by hand because beginning a new measurement would also clear the
    // scan; the level stays, so the next point uses the same move.
    m.forward = ctx.options().StepDirPositive;
    m.tracking = 0;
    m.measured = false;
    setGain(ctx, kfa(ctx) * m_ratio);
    return Progress::Running;
}

void KfjPhase::cleanupFields(PhaseContext& ctx) {
    // The drive modes go back first, so the two fixed values below are the last ones written.
    restoreDriveModes(ctx);
    TunerBinding& b = ctx.node();
    b.heldField(TunerField::QuellorMode).setFieldVal(1);
    b.held(TuningParam::Sculpt).Value()->setDblValue(4);
}

} // namespace halvane
