/*
 * Measures the holding torque from one capture at standstill and stores it as the torque bias, and
 * later applies that bias again before a step test. TrqBiasPhase goes from settling to capture to
 * result, with start preparing the capture and tick advancing at most one stage per call. The
 * result passes to UpdateTrqBias through measuredTrqBias in the working values, which other steps
 * may have refined meanwhile. Node work in both classes runs inside traced, which turns a failed
 * call into a watched retry.
 */
#include "halvane/phases/TrqBiasPhase.h"

#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/PhaseHost.h"
#include "halvane/tuner/PositionStepTest.h"
#include "halvane/analysis/SampleStats.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TunerTimers.h"
#include "halvane/tuner/TunerWatchdog.h"
#include "halvane/tuninglog/TuningLog.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ValueObj.h"

namespace halvane {

namespace {
/// The gains the phase finds.
constexpr int kFound[] = {TuningParam::TrqBias};
} // namespace

// The 10 s estimate has to hold the 5 s of settling and the 2 s sweep.
const PhaseInfo TrqBiasPhase::kInfo{
    .state = 4,
    .name = "TRQ_BIAS",
    .errorName = "TrqBias",
    .option = &TunerOptions::TuneTrqBias,
    .results = kFound,
    .estimateSec = 10,
    .words = "Measuring the torque bias",
    .box = {"chkTuneTrqBias", "Tune Trq Bias", "The run measures the torque bias (phase TRQ_BIAS)."},
};

namespace {

/// The handler of both procedures: two trace lines, and the procedure ends for this tick (the
/// next tick tries again, under the watchdog: a step that keeps failing ends the run).
template <class Fn> void traced(PhaseContext& ctx, const char* what, Fn&& fn) {
    try {
        fn();
        // An early return inside the step also counts as success and ends the retry wait.
        ctx.watchdog().satisfied(TunerWatchdog::Wait::Retry);
    } catch (const netlib::OutsideError& e) {
        // A node that stops answering ends the run through the tick's own handler.
        if (e.number() == netlib::NetErrors::NodeNotResponding) throw;
        ctx.log().DebugPrint(QString::fromLatin1(what));
        ctx.log().DebugPrint(e.source() + QStringLiteral(": ") + e.description());
        // The run names the phase in front of the message when the retries give up.
        ctx.watchdog().expect(TunerWatchdog::Wait::Retry, TunerWatchdog::kRetrySec, e.description());
    }
}

} // namespace

void TrqBiasPhase::start(PhaseContext& ctx) {
    m_done = false;
    m_settleUntil = ctx.clock().now() + 5.0;
    TunerCapture& cap = ctx.capture();
    traced(ctx, "Error tuning TrqBias", [&] {
        cap.SetMonitorPort(7, 100.0, 0.0);
        cap.SetCaptureSweep(2000.0, false);
        cap.SetupScopeCapture(2, 0.0, 3);
    });
    m_captureRequested = false;
    // A wait left over from an earlier capture would stop tick at its first test, so it is cleared
    // here.
    cap.waitForScope = false;
    ctx.run().setMinorState(QStringLiteral("SETTLE"));
}

void TrqBiasPhase::tick(PhaseContext& ctx) {
    TunerCapture& cap = ctx.capture();
    if (ctx.run().IsAlertPresent()) ctx.log().DebugPrint(QStringLiteral("Shutdown while tuning TrqBias"));
    // One test serves both waits: first the settling time, then, once the capture is requested,
    // its arrival.
    if (m_settleUntil > ctx.clock().now() || cap.waitForScope) return;
    traced(ctx, "Error tuning TrqBias", [&] {
        TunerBinding& b = ctx.node();
        if (!m_captureRequested) {
            cap.waitForScope = true;
            need(b.dataAcq()).ForceTrigger();
            cap.expectCapture();
            m_captureRequested = true;
            ctx.run().setMinorState(QStringLiteral("CAPTURE"));
            return;
        }
        const CaptureResults& r = cap.results();
        const double mean = SampleStats::MeanSample(r.samples, 0, static_cast<std::int32_t>(r.samples.size()) - 1,
                                                    r.monitor.gain);
        netlib::ValueObj& bias = b.held(TuningParam::TrqBias);
        // The mean is a percentage of Ipeak: with Ipeak 8 and a mean of 2.5 the bias is 0.2.
        bias.Value()->setDblValue(b.nodeParam(TuningParam::Ipeak)->Value()->DblValue() * mean / 100.0);
        // Read back from the parameter, so the working value matches what TrqBias holds.
        ctx.work().measuredTrqBias = bias.Value()->DblValue();
        ctx.journal().holdAndWrite(b.held(TuningParam::KiOut), 0);
        // Set last: if a write above fails, the next tick computes the bias again from the same
        // capture.
        m_done = true;
        ctx.run().setMinorState(QStringLiteral("COMPLETE"));
    });
}

Progress UpdateTrqBias::tick(PhaseContext& ctx, bool entry) {
    TuneWorkingValues& work = ctx.work();
    // Kept outside the step because a return in there leaves only the lambda; a failure or a wait
    // therefore reports Running.
    Progress progress = Progress::Running;
    traced(ctx, "Error updating TrqBias", [&] {
        if (entry) {
            ctx.node().held(TuningParam::TrqBias).Value()->setDblValue(work.measuredTrqBias);
            ctx.stepTest().SetupStepMove(ctx);
            // Entered at 30.0 s, the step test starts no earlier than 31.0 s, which gives the
            // rewritten bias time to act.
            m_stepWaitUntil = ctx.clock().now() + 1.0;
            return;
        }
        if (ctx.run().IsAlertPresent())
            ctx.log().DebugPrint(QStringLiteral("Shutdown while updating TrqBias"));
        if (m_stepWaitUntil > ctx.clock().now()) return;
        // Called on each tick until the test reports Finished; the last argument is false here,
        // unlike in the resonance search, which passes true.
        progress = ctx.stepTest().PosnStepMove(ctx, 0.0, false, false);
    });
    return progress;
}

} // namespace halvane
