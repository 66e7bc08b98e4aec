/*
 * Finds the integrator gains and Knv by step tests, as a state machine that does one piece of work
 * per tick. tick checks for alerts and gain limits and then calls dispatch, which runs the current
 * state's search and moves on through go when it finishes. Both gain sets are tuned through
 * Ki-out, so the zero set's result has to be copied to Ki0 before Ki-out is cleared for the out
 * set. The Knv found is kept in m_knvResult and written only at clean-up. Searches and tests run
 * through m_steps, either the phase's own or one handed in.
 */
#include "halvane/phases/KiKnvPhase.h"

#include "halvane/phases/NodeSearchSteps.h"
#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/PhaseHost.h"
#include "halvane/tuner/PositionStepTest.h"
#include "halvane/journal/MotorJournal.h"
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

#include <algorithm>
#include <cmath>
#include <utility>

namespace halvane {

namespace {
/// The gains the phase finds.
constexpr int kFound[] = {TuningParam::Kp0, TuningParam::KpOut, TuningParam::Ki0, TuningParam::KiOut,
                          TuningParam::Knv};
} // namespace

const PhaseInfo KiKnvPhase::kInfo{
    .state = 6,
    .name = "KI_KNV",
    .errorName = "KiKnv",
    .option = &TunerOptions::TuneKiKnv,
    .results = kFound,
    .estimateSec = 180,
    .words = "Tuning Ki and Knv",
    .box = {"chkTuneKiKnv", "Tune Ki/Knv", "The run tunes the integrator gains (phase KI_KNV)."},
};

namespace {

// The values index the table in stateName, so a new state has to be added to both at the same
// place.
enum State : int {
    kComplete = 0,
    kSetup = 1,
    kKiZeroStepResp = 2,
    kIncrKiZeroRing = 3,
    kReduceKiZeroTo1OS = 4,
    kIncrKnvToNoOS = 5,
    kOutStepResp = 6,
    kIncrKiRing = 7,
    kReduceKiTo1OS = 8,
    kCleanup = 9,
};

void setValue(PhaseContext& ctx, int n, double v) {
    GainSearches::setGain(heldGain(ctx, n), v);
}

} // namespace

// m_own is declared before m_steps, and m_steps before m_search, so each exists when the next one
// binds to it. Changing that order in the class would bind a reference to an object not yet made.
KiKnvPhase::KiKnvPhase() : m_own(std::make_unique<NodeSearchSteps>()), m_steps(*m_own), m_search(m_steps) {
}

// m_own stays empty here; the caller keeps steps and has to let it outlive the phase.
KiKnvPhase::KiKnvPhase(SearchSteps& steps) : m_steps(steps), m_search(m_steps) {
}

// Defined here because the header only forward-declares SearchSteps, and destroying the unique_ptr
// needs the complete type.
KiKnvPhase::~KiKnvPhase() = default;

// A Kp of 4000 starts at 20; below a Kp of 1000 the minimum of 5 applies.
double KiKnvPhase::startKiZero(double kpZero) {
    return std::max(kpZero * 0.005, 5.0);
}

// A Ki0 of 101 gives 106.05 and so 107.
double KiKnvPhase::kiOutFloor(double kiZero) {
    return std::ceil(kiZero * 1.05);
}

// With a Kp of 8000 and a Ki0 of 50, the share of Kp is 40 but the floor is 53, so the search
// starts at 53.
double KiKnvPhase::startKiOut(double kpOut, double kiZero) {
    return std::max(kpOut * 0.005, kiOutFloor(kiZero));
}

double KiKnvPhase::knvResult(double knvFound) {
    return knvFound * 1.3;
}

// A number outside the table gives a null string.
QString KiKnvPhase::stateName(int state) {
    static const char* const names[] = {
        "COMPLETE",
        "INIT",
        "KI ZERO STEP RESP",
        "INCR KI ZERO RING",
        "REDUCE KIZERO TO 1OS",
        "INCR KNV TO NO OS",
        "OUT STEP RESP",
        "INCR KI RING",
        "REDUCE KI TO 1OS",
        "CLEANUP",
    };
    if (state < 0 || state > kCleanup) return {};
    return QString::fromLatin1(names[state]);
}

void KiKnvPhase::go(PhaseContext& ctx, int state) {
    m_kiKnvState = state;
    m_stateEntry = true;
    ctx.run().setMinorState(stateName(state));
}

// Reading the flag clears it, so a state may call this just once per tick and has to hand the
// answer straight to its search.
bool KiKnvPhase::entry() {
    return std::exchange(m_stateEntry, false);
}

// Kp-out and Ki-out serve as test values during the phase, so both are saved before the first
// state runs. The resonance flag is cleared because an earlier search may have left it set.
void KiKnvPhase::start(PhaseContext& ctx) {
    m_done = false;
    m_savedParam298 = heldValue(ctx, TuningParam::KiOut);
    m_savedParam296 = heldValue(ctx, TuningParam::KpOut);
    m_knvResult = 0;
    ctx.capture().results().resonance.resonating = false;
    m_kiKnvState = kSetup;
    m_stateEntry = true;
}

// Each write is guarded separately, so that a failure on Ki-out does not keep Knv from being
// written. Knv gets m_knvResult, which is 0 until the zero set is finished.
void KiKnvPhase::putBackGains(PhaseContext& ctx) {
    netlib::skipFailure([&] { setValue(ctx, TuningParam::KiOut, m_savedParam298); });
    netlib::skipFailure([&] { setValue(ctx, TuningParam::Knv, m_knvResult); });
}

void KiKnvPhase::tick(PhaseContext& ctx) {
    PhaseHost& run = ctx.run();
    try {
        // After an alert the state becomes kCleanup, and the dispatch call below completes the
        // phase in this same tick.
        if (run.IsAlertPresent()) {
            ctx.log().DebugPrint(QStringLiteral("Shutdown while tuning KiKnv"));
            putBackGains(ctx);
            m_kiKnvState = kCleanup;
        }
        // Checked before dispatch, so a gain that the last tick drove to its maximum is not used
        // for another test.
        if (atOrAboveMax(heldGain(ctx, TuningParam::KiOut)) ||
            atOrAboveMax(heldGain(ctx, TuningParam::Knv))) {
            // The run ends here; the journal goes back into the node, so nothing more is written.
            m_kiKnvState = kCleanup;
            stopAtGainMax(ctx, QStringLiteral("KiKnv"));
            return;
        }
        dispatch(ctx);
    } catch (const netlib::OutsideError& e) {
        ctx.log().DebugPrint(QStringLiteral("Error tuning KiKnv"));
        ctx.log().DebugPrint(e.source() + QStringLiteral(": ") + e.description());
        putBackGains(ctx);
        // Should another tick follow, it finishes the phase and does not resume the failed search.
        m_kiKnvState = kCleanup;
        // A node that stops answering ends the run through the tick's own handler.
        if (e.number() == netlib::NetErrors::NodeNotResponding) throw;
        run.StopForError(e.description());
    }
}

// Each state ends by calling go once its search reports Finished. Clean-up sits after the switch,
// so it runs in the same tick as the state that led to it.
void KiKnvPhase::dispatch(PhaseContext& ctx) {
    TuneWorkingValues& work = ctx.work();
    CaptureResults& r = ctx.capture().results();
    netlib::ValueObj& kiOut = heldGain(ctx, TuningParam::KiOut);

    switch (m_kiKnvState) {
    case kSetup:
        ctx.stepTest().KiKnvStepSetup(ctx);
        go(ctx, kKiZeroStepResp);
        break;

    case kKiZeroStepResp:
        if (m_steps.RunStepTest(ctx, entry()) == Progress::Running) break;
        // Kp-out holds the zero set's Kp here.
        setValue(ctx, TuningParam::KiOut, startKiZero(heldValue(ctx, TuningParam::KpOut)));
        // A second overshoot already present without the integrator is tolerated later; a negative
        // reading counts as none.
        work.os2Floor = std::max(r.step.os2Ampl, 0.0);
        go(ctx, kIncrKiZeroRing);
        break;

    case kIncrKiZeroRing:
        // The ring search raises whichever gain it is given, here the integrator, despite its
        // name.
        if (m_search.IncrKpRing(ctx, entry(), kiOut, kKiOutStep, false) == Progress::Finished)
            go(ctx, kReduceKiZeroTo1OS);
        break;

    case kReduceKiZeroTo1OS:
        if (m_search.ReduceGainTo1OS(ctx, entry(), kiOut, kKiOutStep, 1.0) == Progress::Running) break;
        setValue(ctx, TuningParam::Knv, 1000);
        go(ctx, kIncrKnvToNoOS);
        break;

    case kIncrKnvToNoOS:
        if (m_search.IncrGainToRemoveOS(ctx, entry(), heldGain(ctx, TuningParam::Knv), kKnvStep) ==
            Progress::Running)
            break;
        // Order matters from here: Ki-out is copied to Ki0 and Knv is read for the result before
        // both are set to 0. The base test of the out set then runs without either of them.
        setValue(ctx, TuningParam::KpOut, m_savedParam296);
        setValue(ctx, TuningParam::Ki0, heldValue(ctx, TuningParam::KiOut));
        // Kp-out is back and Ki0 found; Ki-out and Knv stay test values until the out set is done.
        ctx.journal().markResult(heldGain(ctx, TuningParam::KpOut));
        ctx.journal().markResult(heldGain(ctx, TuningParam::Ki0));
        m_knvResult = knvResult(heldValue(ctx, TuningParam::Knv));
        setValue(ctx, TuningParam::KiOut, 0);
        setValue(ctx, TuningParam::Knv, 0);
        r.step.captureMs = 500;
        go(ctx, kOutStepResp);
        break;

    case kOutStepResp:
        if (m_steps.RunStepTest(ctx, entry()) == Progress::Running) break;
        setValue(ctx, TuningParam::KiOut,
                 startKiOut(heldValue(ctx, TuningParam::KpOut), heldValue(ctx, TuningParam::Ki0)));
        work.os2Floor = std::max(r.step.os2Ampl, 0.0);
        go(ctx, kIncrKiRing);
        break;

    case kIncrKiRing:
        if (m_search.IncrKpRing(ctx, entry(), kiOut, kKiOutStep, false) == Progress::Finished)
            go(ctx, kReduceKiTo1OS);
        break;

    case kReduceKiTo1OS:
        // The floor keeps the out set's integrator from falling below 1.05 times the zero set's.
        if (m_search.ReduceGainTo1OS(ctx, entry(), kiOut, kKiOutStep,
                                     kiOutFloor(heldValue(ctx, TuningParam::Ki0))) == Progress::Finished)
            go(ctx, kCleanup);
        break;

    default:
        break;
    }
    if (m_kiKnvState != kCleanup) return;
    TunerBinding& b = ctx.node();
    // An alert can arrive while Kp-out still holds the zero set's Kp, so it is written again even
    // though the normal path has already restored it.
    setValue(ctx, TuningParam::KpOut, m_savedParam296);
    setValue(ctx, TuningParam::Knv, m_knvResult);
    // Marked again for all four, since an alert may have skipped the earlier marks.
    for (const int n : {TuningParam::KpOut, TuningParam::Ki0, TuningParam::KiOut, TuningParam::Knv})
        ctx.journal().markResult(heldGain(ctx, n));
    b.heldField(TunerField::EnableFineTuning).setFieldVal(1);
    b.heldField(TunerField::DisableNonLinearGains).setFieldVal(0);
    go(ctx, kComplete);
    m_done = true;
    ctx.log().WriteLogLine(QStringLiteral("KiKnv Complete"));
}

} // namespace halvane
