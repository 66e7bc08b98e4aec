/*
 * Tunes the acceleration feed-forward gain by comparing the following error of the two halves of a
 * captured move. The set-up saves the gain and Ki-out, then zeroes the gain and designs the move.
 * The search is called again and again: it returns Running until both directions are captured,
 * while m_m carries the sum between calls. judgeGain then decides between a new gain, a retry and
 * the end, and a retry comes back through the branch that begins a measurement.
 */
#include "halvane/phases/KfaPhase.h"

#include "halvane/tuner/PhaseContext.h"
#include "halvane/analysis/SampleStats.h"
#include "halvane/tuner/TestMoves.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"

namespace halvane {

namespace {
/// The gains the phase finds.
constexpr int kFound[] = {TuningParam::Kfa};
} // namespace

const PhaseInfo KfaPhase::kInfo{
    .state = 7,
    .name = "KFA",
    .errorName = "Kfa",
    .option = &TunerOptions::TuneKfa,
    .results = kFound,
    .estimateSec = 10,
    .words = "Tuning Kfa",
    .box = {"chkTuneKfa", "Tune Kfa", "The run tunes the acceleration feed-forward (phase KFA)."},
};

void KfaPhase::setup(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    saveGainAndKiOut(ctx);
    if (netlib::FieldObj* pqx = b.held(TuningParam::HwCfg).Field(QStringLiteral("Pqx Enable")))
        pqx->setFieldVal(1);
    // The old gain has to be saved before this line, or the saved value would be 0.
    setGain(ctx, 0);
    ctx.testMoves().DesignKfaMove(ctx, 1.0);
    prepareTestMoves(ctx, ctx.testMoves().move().ms <= 64 ? 1.0 : 4.0);
}

Progress KfaPhase::search(PhaseContext& ctx, bool entry, bool fine) {
    TunerBinding& b = ctx.node();
    TunerCapture& cap = ctx.capture();
    const TestMoves::Move& move = ctx.testMoves().move();
    const double sculptTime = b.nodeParam(TuningParam::SculptTime)->Value()->DblValue();
    Measurement& m = m_m;

    if (entry || m.retry) {
        beginMeasurement(ctx, m, fine || m.retry);
        m.window = marginRecords(ctx);
        m_captureSetupNeeded = true;
        // The move keeps its distance and takes level times as long; the E-stop follows its deceleration.
        const double level = m.level;
        // At level 2 the acceleration is a quarter and the velocity half, so the distance stays
        // the same over twice the time.
        b.held(TuningParam::MoveAcc).Value()->setDblValue(move.accel / (level * level));
        b.held(TuningParam::MoveVel).Value()->setDblValue(move.vel / level);
        netlib::ValueObj& estop = *b.nodeParam(TuningParam::EStopDec);
        ctx.journal().holdAndWrite(estop, b.held(TuningParam::MoveAcc).Value()->DblValue());
        // After a coarse search that ended at 0 there is no gain to refine.
        if (fine && gainValue(ctx) == 0) {
            return Progress::Finished;
        }
    }

    if (!captureWithoutIntegrator(ctx, m, [&] { return readyToMove(ctx, m.level * move.ms + sculptTime); }))
        return Progress::Running;

    // The captured move: the accelerating half against the decelerating half.
    const CaptureResults& r = cap.results();
    const std::int32_t n = static_cast<std::int32_t>(r.samples.size()) - 1;
    const double ratio = b.countsRatio();
    const double gain = r.monitor.gain;
    // With n = 400 and a window of 20, the first mean covers records 20 to 190 and the second 210
    // to 380.
    const double m1 =
        SampleStats::MeanSample(r.samples, m.window, FeedForwardRules::clng(n / 2.0 - m.window / 2.0), gain) *
        ratio;
    const double m2 = SampleStats::MeanSample(r.samples, FeedForwardRules::clng(n / 2.0 + m.window / 2.0),
                                              n - m.window, gain) *
                      ratio;
    m.tracking += (m1 - m2) / 2.0;
    if (!forwardAndBackDone(ctx, m)) return Progress::Running;
    // A slower move is allowed at any distance here; the correction gets the undivided
    // acceleration together with the level.
    return judgeGain(ctx, m, fine, true, [&](double tracking, int level) {
        return FeedForwardRules::kfaCorrection(loopOf(ctx), tracking, move.accel, level);
    });
}

} // namespace halvane
