/*
 * Raises Kv and Kp-out in rounds until a further round no longer pays. A round raises Kp until the
 * step rings, lowers it to one overshoot, has judgeLoop rate the result, and then removes the
 * remaining overshoot before the next round. saveBest records the best round, and giveUp returns
 * to it and leads to KpZero, a last step test and clean-up. A resonance seen in a search sends the
 * machine through resonanceStop and then back into the round. tick drives dispatch and limits the
 * number of step tests, while kvCeiling, the best values and the pending torque adjustment live in
 * the shared working values.
 */
#include "halvane/phases/KvKpPhase.h"

#include "halvane/phases/NodeSearchSteps.h"
#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/PhaseHost.h"
#include "halvane/tuner/PositionStepTest.h"
#include "halvane/tuner/TorqueGains.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuninglog/TuningLog.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <cmath>
#include <utility>

namespace halvane {

namespace {
/// The gains the phase finds.
constexpr int kFound[] = {TuningParam::Kv, TuningParam::KpOut, TuningParam::Kip, TuningParam::Kii,
                          TuningParam::Kr};
} // namespace

const PhaseInfo KvKpPhase::kInfo{
    .state = 5,
    .name = "KV_KP",
    .errorName = "KvKp",
    .option = &TunerOptions::TuneKvKp,
    .results = kFound,
    .estimateSec = 600,
    .retuneName = "KV_KP_RETUNE",
    .words = "Tuning Kv and Kp",
    .retuneWords = "Tuning Kv and Kp again",
    .box = {"chkTuneKvKp", "Tune Kv/Kp", "The run tunes the velocity and position gains (phase KV_KP).",
            true},
};

namespace {

// The values index the table in stateName, so the two have to keep the same order.
enum State : int {
    kComplete = 0,
    kSetup = 1,
    kIncrKvMotion = 2,
    kStopStepReson = 3,
    kIncrKpRing = 4,
    kReduceKpTo1OS = 5,
    kRemoveKv2OS = 6,
    kUpdateTrqBias = 7,
    kIncrKpBiasRing = 8,
    kRemoveBias2OS = 9,
    kRemoveOS = 10,
    kTuneKpZero = 11,
    kStepResp = 12,
    kCleanup = 13,
};

// Writes the value to the held gain directly.
void setValue(PhaseContext& ctx, int n, double v) {
    heldGain(ctx, n).Value()->setDblValue(v);
}

} // namespace

// The initialisers rely on the declaration order in the class: the owned steps first, then the
// reference to them, then the searches that use it.
KvKpPhase::KvKpPhase() : m_own(std::make_unique<NodeSearchSteps>()), m_steps(*m_own), m_search(m_steps) {
}

// The caller owns steps here and has to keep it alive as long as the phase.
KvKpPhase::KvKpPhase(SearchSteps& steps) : m_steps(steps), m_search(m_steps) {
}

KvKpPhase::~KvKpPhase() = default;

// Complete and set-up have empty names, which is why clean-up writes its COMPLETE text itself. A
// number outside the table gives a null string.
QString KvKpPhase::stateName(int state) {
    static const char* const names[] = {
        "",
        "",
        "INCR KV MOTION",
        "STOP STEP RESON",
        "INCR KP RING",
        "REDUCE KP TO 1OS",
        "REMOVE KV 2OS",
        "UPDATE TRQ BIAS",
        "INCR KP BIAS RING",
        "REMOVE BIAS 2OS",
        "REMOVE OS",
        "TUNE KPZERO",
        "STEP RESP",
        "CLEANUP",
    };
    if (state < 0 || state > kCleanup) return {};
    return QString::fromLatin1(names[state]);
}

// The factor works out at 2. With a best of 20, anything up to 40 passes; with a best of 3 the
// fixed slack of 5 is wider and lets 8 pass. A best of 0 or less means there is nothing to compare
// with yet.
bool KvKpPhase::settlingAcceptable(double settlingTime, double bestSettle) {
    const double factor = 1.0 + 100.0 / 100.0;
    return bestSettle <= 0 || settlingTime <= bestSettle + 5 || settlingTime <= factor * bestSettle;
}

// A bias below one percent of ipeak counts as none. With an ipeak of 100, 0.9 becomes 0 while 1
// and -3 are kept with their sign.
double KvKpPhase::finalTrqBias(double measuredTrqBias, double ipeak) {
    return std::abs(measuredTrqBias) / ipeak < 0.01 ? 0.0 : measuredTrqBias;
}

// Raises the entry flag, so the new state's search starts afresh on its first call.
void KvKpPhase::go(PhaseContext& ctx, int state) {
    m_kvKpState = state;
    m_stateEntry = true;
    ctx.run().setMinorState(stateName(state));
}

// Reading the flag clears it, so a state may ask only once per tick.
bool KvKpPhase::entry() {
    return std::exchange(m_stateEntry, false);
}

// Kv, the settling time and the torque row go into the shared working values, the other gains into
// members. Together they describe one round, so they have to be taken before any gain is changed
// again.
void KvKpPhase::saveBest(PhaseContext& ctx) {
    TuneWorkingValues& work = ctx.work();
    work.bestSettle = ctx.capture().results().step.settlingTime;
    work.bestKv = heldValue(ctx, TuningParam::Kv);
    m_bestKp = heldValue(ctx, TuningParam::KpOut);
    m_bestKpZero = heldValue(ctx, TuningParam::Kp0);
    work.bestTrqSel = ctx.torque().trqSel();
    m_bestKip = heldValue(ctx, TuningParam::Kip);
    m_bestKii = heldValue(ctx, TuningParam::Kii);
    m_bestKr = heldValue(ctx, TuningParam::Kr);
}

// Needs an earlier saveBest; bestKv is -1 until then, and the states that give up on Kv test it
// for that reason.
void KvKpPhase::restoreBest(PhaseContext& ctx) {
    // Kp0 and the torque row stay as they are.
    setValue(ctx, TuningParam::Kv, ctx.work().bestKv);
    setValue(ctx, TuningParam::KpOut, m_bestKp);
    setValue(ctx, TuningParam::Kip, m_bestKip);
    setValue(ctx, TuningParam::Kii, m_bestKii);
    setValue(ctx, TuningParam::Kr, m_bestKr);
}

// The stored settling time is set to match the restored gains. The resonance flag is cleared
// because the KpZero state tests it even when its search is left out, and an old flag would send
// it back to the resonance search.
void KvKpPhase::giveUp(PhaseContext& ctx) {
    restoreBest(ctx);
    CaptureResults& r = ctx.capture().results();
    r.step.settlingTime = ctx.work().bestSettle;
    r.resonance.resonating = false;
    go(ctx, kTuneKpZero);
}

void KvKpPhase::giveUp(PhaseContext& ctx, const QString& comment) {
    ctx.log().comment() = comment;
    ctx.log().WriteLogLine(QStringLiteral("Transition"));
    giveUp(ctx);
}

// Prepares the sweep capture and monitor port before the state changes, so that the resonance
// search finds them ready on its first call. Set-up makes the same two calls for a retune.
void KvKpPhase::resonanceStop(PhaseContext& ctx) {
    TunerCapture& cap = ctx.capture();
    cap.SetCaptureSweep(250.0, true);
    cap.SetMonitorPort(7, 100.0, 0.0);
    go(ctx, kStopStepReson);
}

// The comparison is exact. Once the parameter equals the measured bias this turns false, and the
// rounds stop going through the bias update.
bool KvKpPhase::trqBiasDiffers(PhaseContext& ctx) const {
    return ctx.options().TuneTrqBias && heldValue(ctx, TuningParam::TrqBias) != ctx.work().measuredTrqBias;
}

void KvKpPhase::start(PhaseContext& ctx) {
    m_done = false;
    m_kvKpState = kSetup;
    m_stateEntry = true;
    ctx.work().bestKv = -1;
    // The step test count is shared, so its value at the start is kept to count only this phase's
    // tests.
    m_firstStepTest = ctx.work().stepTests;
}

void KvKpPhase::tick(PhaseContext& ctx) {
    PhaseHost& run = ctx.run();
    try {
        // With kCleanup set, dispatch completes the phase in this same tick, and the gains stay as
        // they stand.
        if (run.IsAlertPresent()) {
            ctx.log().DebugPrint(QStringLiteral("Alert while tuning KvKp"));
            m_kvKpState = kCleanup;
        }
        // Tested before dispatch, so no further test runs with a gain at its maximum.
        if (atOrAboveMax(heldGain(ctx, TuningParam::Kv)) || atOrAboveMax(heldGain(ctx, TuningParam::KpOut))) {
            // The run ends here; the journal goes back into the node, so nothing more is written.
            m_kvKpState = kCleanup;
            stopAtGainMax(ctx, QStringLiteral("KvKp"));
            return;
        }
        dispatch(ctx);
    } catch (const netlib::OutsideError& e) {
        // A failure to write the log is swallowed here so that it can't replace the error being
        // handled.
        netlib::skipFailure([&] { ctx.log().WriteLogLine(QStringLiteral("KvKp Error")); });
        ctx.log().DebugPrint(QStringLiteral("Error tuning KvKp"));
        ctx.log().DebugPrint(e.source() + QStringLiteral(": ") + e.description());
        m_kvKpState = kCleanup;
        // A node that stops answering ends the run through the tick's own handler.
        if (e.number() == netlib::NetErrors::NodeNotResponding) throw;
        run.StopForError(e.description());
        return;
    }
    // A phase that finished in this tick is exempt, however many tests it took.
    if (!m_done && ctx.work().stepTests - m_firstStepTest > kMaxStepTests)
        run.StopForError(QStringLiteral("KV_KP did not converge within %1 step tests").arg(kMaxStepTests));
}

// The searches update the resonance flag while they run, so most states look at it after the
// search and before its progress. A resonance therefore wins over a search that has just finished.
void KvKpPhase::dispatch(PhaseContext& ctx) {
    TuneWorkingValues& work = ctx.work();
    TunerOptions& options = ctx.options();
    CaptureResults& r = ctx.capture().results();
    auto resonating = [&] { return r.resonance.resonating; };
    netlib::ValueObj& kp = heldGain(ctx, TuningParam::KpOut);
    Progress progress = Progress::Running;

    switch (m_kvKpState) {
    case kSetup:
        ctx.stepTest().KvKpStepSetup(ctx);
        work.bestSettle = -1;
        work.bestTrqSel = -1;
        ctx.log().WriteLogLine(QStringLiteral("KvKp Setup"));
        if (!work.kvKpRetune) {
            // The flag is handed to the resonance search. A retune passes false for its first
            // search only, since each finished search sets it back to true.
            m_resonSearchTrqDetune = true;
            go(ctx, kIncrKvMotion);
        } else {
            ctx.capture().SetCaptureSweep(250.0, true);
            ctx.capture().SetMonitorPort(7, 100.0, 0.0);
            m_resonSearchTrqDetune = false;
            // The torque adjustment is postponed until a round has been judged, and whichever path
            // reaches it first clears the flag.
            work.trqDetunePending = true;
            go(ctx, kStopStepReson);
        }
        break;

    case kIncrKvMotion:
        if (m_search.IncrKvMotion(ctx, entry()) == Progress::Finished) {
            // From here on kvCeiling is the Kv that a later round has to hold or beat.
            work.kvCeiling = heldValue(ctx, TuningParam::Kv);
            go(ctx, kIncrKpRing);
        }
        break;

    case kStopStepReson:
        if (m_steps.StepResonSearch(ctx, entry(), m_resonSearchTrqDetune) == Progress::Running) break;
        m_resonSearchTrqDetune = true;
        // With a ceiling of 3000 and a best round saved, a Kv of 2800 after the search ends the
        // climb. Without a saved round there is nothing to return to, so it goes on.
        if (work.bestKv > 0 && heldValue(ctx, TuningParam::Kv) < work.kvCeiling)
            giveUp(ctx, QStringLiteral("Could not get a higher Kv due to step resonance"));
        else
            go(ctx, kIncrKpRing);
        break;

    case kIncrKpRing:
        progress = m_search.IncrKpRing(ctx, entry(), kp, work.kpStepFactor, options.EnableResonanceTest);
        if (resonating()) {
            // Takes Kp back by two search steps: with a factor of 0.1, 121 becomes 100.
            GainSearches::setGain(kp,
                                  heldValue(ctx, TuningParam::KpOut) / std::pow(1.0 + work.kpStepFactor, 2));
            resonanceStop(ctx);
        } else if (progress == Progress::Finished) {
            go(ctx, kReduceKpTo1OS);
        }
        break;

    case kReduceKpTo1OS:
        progress = m_search.ReduceKpTo1OS(ctx, entry(), kp, work.kpStepFactor);
        if (resonating())
            resonanceStop(ctx);
        else if (progress == Progress::Finished)
            judgeLoop(ctx);
        break;

    case kRemoveKv2OS:
        progress = m_search.RemoveKv2OS(ctx, entry());
        if (resonating()) {
            resonanceStop(ctx);
        } else if (progress == Progress::Finished) {
            // Written before the branch, so the measured bias applies whether the climb ends or
            // goes on.
            if (trqBiasDiffers(ctx)) setValue(ctx, TuningParam::TrqBias, work.measuredTrqBias);
            // Removing the second overshoot has brought Kv no higher than the last accepted round,
            // so another round would gain nothing.
            if (heldValue(ctx, TuningParam::Kv) <= work.kvCeiling && work.bestKv > 0)
                giveUp(ctx);
            else
                go(ctx, kIncrKpRing);
        }
        break;

    case kUpdateTrqBias:
        // A second overshoot means Kp is already too high with the new bias, so raising it is
        // skipped.
        if (m_steps.UpdateTrqBias(ctx, entry()) == Progress::Finished)
            go(ctx, r.step.numOS > 1 ? kRemoveBias2OS : kIncrKpBiasRing);
        break;

    case kIncrKpBiasRing:
        progress = m_search.IncrKpRing(ctx, entry(), kp, work.kpStepFactor, false);
        if (resonating())
            resonanceStop(ctx);
        else if (progress == Progress::Finished)
            go(ctx, kRemoveBias2OS);
        break;

    case kRemoveBias2OS:
        progress = m_search.ReduceKpTo1OS(ctx, entry(), kp, work.kpStepFactor);
        if (resonating()) {
            resonanceStop(ctx);
        } else if (progress == Progress::Finished) {
            // The new bias changes the result of the round. If that round is still the best, its
            // Kp and settling time are replaced; other gains or another torque row leave the
            // record alone.
            if (work.bestKv == heldValue(ctx, TuningParam::Kv) && work.bestTrqSel == ctx.torque().trqSel()) {
                m_bestKp = heldValue(ctx, TuningParam::KpOut);
                work.bestSettle = r.step.settlingTime;
            }
            // judgeLoop skips this adjustment when it branches to the bias update, so it is made
            // up for here.
            if (work.trqDetunePending) {
                ctx.torque().AdjustTrqGains(1);
                work.trqDetunePending = false;
            }
            go(ctx, kRemoveOS);
        }
        break;

    case kRemoveOS:
        if (m_search.RemoveOS(ctx, entry()) == Progress::Running) break;
        // Resonance counts only while Kv is at least half the ceiling. With a ceiling of 3000, one
        // at 1400 falls through to the next test, which gives up if a best round exists.
        if (resonating() && work.kvCeiling / 2.0 <= heldValue(ctx, TuningParam::Kv))
            resonanceStop(ctx);
        else if (heldValue(ctx, TuningParam::Kv) < work.kvCeiling && work.bestKv > 0)
            giveUp(ctx);
        else
            go(ctx, kIncrKpRing);
        break;

    case kTuneKpZero:
        // With both options set, RESON finds KpZero later (the state carries on at once).
        progress = options.Defer0OSTuning && options.TuneResonanceStroke ? Progress::Finished
                                                                         : m_search.TuneKpZero(ctx, entry());
        if (resonating()) {
            resonanceStop(ctx);
        } else if (progress == Progress::Finished) {
            if (options.TuneTrqBias)
                setValue(ctx, TuningParam::TrqBias,
                         finalTrqBias(work.measuredTrqBias,
                                      ctx.node().nodeParam(TuningParam::Ipeak)->Value()->DblValue()));
            go(ctx, kStepResp);
        }
        break;

    case kStepResp:
        // This test runs after the last gain changes, so the step results left behind belong to
        // the final gains.
        progress = m_steps.RunStepTest(ctx, entry());
        if (resonating())
            resonanceStop(ctx);
        else if (progress == Progress::Finished)
            go(ctx, kCleanup);
        break;

    case kCleanup: {
        TunerBinding& b = ctx.node();
        b.heldField(TunerField::EnableFineTuning).setFieldVal(1);
        // The field is left at -1 while KpZero is still to be found, and otherwise set to 0.
        b.heldField(TunerField::DisableNonLinearGains)
            .setFieldVal(options.Defer0OSTuning && options.TuneResonanceStroke ? -1 : 0);
        m_kvKpState = kComplete;
        m_done = true;
        ctx.run().setMinorState(QStringLiteral("COMPLETE"));
        ctx.log().WriteLogLine(QStringLiteral("KvKp Complete"));
        break;
    }

    default:
        break;
    }
}

// Rates a finished round and chooses what follows. The order counts: the settling time is tested
// before the round can raise the ceiling or become the best, and the saturation and maximum tests
// come after saving, so that giving up there can return to this very round.
void KvKpPhase::judgeLoop(PhaseContext& ctx) {
    TuneWorkingValues& work = ctx.work();
    const StepResponseResult& step = ctx.capture().results().step;
    const double kv = heldValue(ctx, TuningParam::Kv);
    // The flag set here outlasts the removal of the overshoot, so the next round accepted below is
    // also the last.
    if (step.numOS > 1 && kv > 2000) {
        work.kvAtMax = true;
        go(ctx, kRemoveKv2OS);
        return;
    }
    // Recorded once, from the first round whose first overshoot passes the reference position.
    if (work.baseRefCrossTime <= 0 && step.refPosn < step.os1Ampl) work.baseRefCrossTime = step.refCrossTime;
    ctx.log().WriteLogLine(QStringLiteral("KvKp Loop Complete"));
    if (!settlingAcceptable(step.settlingTime, work.bestSettle)) {
        giveUp(ctx, QStringLiteral("Settling time increased"));
        return;
    }
    work.kvCeiling = kv;
    // With a best of 20, a round of 38 is accepted and raises the ceiling but is not saved. A
    // negative best marks the first round.
    if (work.bestSettle < 0 || step.settlingTime < work.bestSettle) saveBest(ctx);
    if (step.trqSatAtRef) {
        giveUp(ctx, QStringLiteral("Trq Sat at ref crossing"));
        return;
    }
    if (work.kvAtMax) {
        giveUp(ctx, QStringLiteral("Kv is at the maximum"));
        return;
    }
    // Saturation at the start of the step makes later Kp searches use finer steps.
    if (step.trqSatAtStart) work.kpStepFactor = 0.05;
    // This branch leaves a pending torque adjustment for the state that lowers Kp after the bias
    // update.
    if (trqBiasDiffers(ctx)) {
        go(ctx, kUpdateTrqBias);
        return;
    }
    if (work.trqDetunePending) {
        ctx.torque().AdjustTrqGains(1);
        work.trqDetunePending = false;
    }
    go(ctx, kRemoveOS);
}

} // namespace halvane
