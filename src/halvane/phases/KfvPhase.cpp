/*
 * Tunes the velocity feed-forward from the difference between the cruising error at full and at
 * half speed. nextMoveReady sets the speed of the coming move, the search adds or subtracts its
 * mean error, and advance picks the direction and speed that follow. m_halfSpeed is shared by all
 * three and m_m holds the running sum, so the order within a call matters. Only after the last
 * move of the series does judgeGain see the sum.
 */
#include "halvane/phases/KfvPhase.h"

#include "halvane/tuner/PhaseContext.h"
#include "halvane/analysis/SampleStats.h"
#include "halvane/tuner/TestMoves.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"

namespace halvane {

namespace {
/// The gains the phase finds.
constexpr int kFound[] = {TuningParam::Kfv};
} // namespace

const PhaseInfo KfvPhase::kInfo{
    .state = 9,
    .name = "KFV",
    .errorName = "Kfv",
    .option = &TunerOptions::TuneKfv,
    .results = kFound,
    .estimateSec = 18,
    .words = "Tuning Kfv",
    .box = {"chkTuneKfv", "Tune Kfv", "The run tunes the velocity feed-forward (phase KFV)."},
};

void KfvPhase::setup(PhaseContext& ctx) {
    saveGainAndKiOut(ctx);
    setGain(ctx, 0);
    ctx.testMoves().DesignTestMove(ctx, 1.0, 0.25);
    prepareTestMoves(ctx, ctx.testMoves().move().ms <= 64 ? 1.0 : 4.0);
}

// This is called on each tick while a move is awaited, but the speeds and the margin are written
// only while a capture set-up is due. Acceleration falls with the square of the speed factor so
// that the distance is kept.
bool KfvPhase::nextMoveReady(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    const TestMoves::Move& move = ctx.testMoves().move();
    const double f = m_halfSpeed ? 0.5 : 1.0;
    const double sculptTime = b.nodeParam(TuningParam::SculptTime)->Value()->DblValue();
    if (m_captureSetupNeeded) {
        // Half speed at level 2 gives k = 0.25: a sixteenth of the acceleration, a quarter of the
        // velocity and four times the duration.
        const double k = f / m_m.level;
        b.held(TuningParam::MoveAcc).Value()->setDblValue(move.accel * k * k);
        b.held(TuningParam::MoveVel).Value()->setDblValue(f * move.vel / m_m.level);
        m_m.window = marginRecords(ctx);
    }
    return readyToMove(ctx, m_m.level * move.ms / f + sculptTime);
}

Progress KfvPhase::search(PhaseContext& ctx, bool entry, bool fine) {
    TunerBinding& b = ctx.node();
    TuneWorkingValues& work = ctx.work();
    TunerCapture& cap = ctx.capture();
    Measurement& m = m_m;

    if (entry || m.retry) {
        beginMeasurement(ctx, m, fine || m.retry);
        // The previous measurement ended at half speed, so the flag has to be cleared or the first
        // move would be subtracted.
        m_halfSpeed = false;
        m_captureSetupNeeded = true;
        if (fine && gainValue(ctx) == 0) {
            return Progress::Finished;
        }
    }

    if (!captureWithoutIntegrator(ctx, m, [&] { return nextMoveReady(ctx); })) return Progress::Running;

    // The middle half of the captured move: added at full speed, taken away at half speed.
    const CaptureResults& r = cap.results();
    const std::int32_t n = static_cast<std::int32_t>(r.samples.size()) - 1;
    // The cruise fills the middle half of the move. With n = 400 and a window of 20 the mean
    // covers records 120 to 280.
    const double mean =
        SampleStats::MeanSample(r.samples, FeedForwardRules::clng(n / 4.0 + m.window),
                                FeedForwardRules::clng(3.0 * n / 4.0 - m.window), r.monitor.gain) *
        b.countsRatio();
    // An error of 12 at full speed and 7 at half leaves 5, the part that grows with speed.
    m.tracking += m_halfSpeed ? -mean : mean;
    // This may change m_halfSpeed, so it has to follow the sum above, whose sign depends on that
    // flag.
    advance(ctx);
    if (!m.measured) return Progress::Running;
    const TestMoves::Move& move = ctx.testMoves().move();
    const bool slowerHelps = move.dist / m.level > work.stepSize;
    return judgeGain(ctx, m, fine, slowerHelps, [&](double tracking, int level) {
        return FeedForwardRules::kfvCorrection(loopOf(ctx), tracking, move.vel, level);
    });
}

// With a positive step direction the order is forward and back at full speed, then forward and
// back at half. A one-way run passes here twice: the first call switches to half speed and the
// second marks the measurement complete.
void KfvPhase::advance(PhaseContext& ctx) {
    Measurement& m = m_m;
    const bool stepDir = ctx.options().StepDirPositive;
    m.moving = false;
    if (ctx.options().Unidirectional) {
        if (m_halfSpeed) m.measured = true;
        m_halfSpeed = true;
        return;
    }
    const bool back = m.forward != stepDir;
    if (back && m_halfSpeed) {
        m.measured = true;
        return;
    }
    if (back) m_halfSpeed = true;
    m.forward = back ? stepDir : !stepDir;
}

} // namespace halvane
