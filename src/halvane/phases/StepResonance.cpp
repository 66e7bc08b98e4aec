/*
 * Clears step resonance by trading Kv against the torque rows, then gives Kv back as far as the
 * checks allow. Both procedures are spread over ticks: a call returns Running at the first wait
 * not yet over and otherwise falls through to the next stage, so the order of the blocks is the
 * order of the procedure. Kv steps are powers of the detune divisor applied to the Kv saved at the
 * start, while kvCeiling, kvAtMax and bestKv are shared through the working values. judgeResonance
 * and raiseKvBack only decide; their callers apply the result to the node.
 */
#include "halvane/phases/StepResonance.h"

#include "halvane/phases/GainSearches.h"
#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/PositionStepTest.h"
#include "halvane/analysis/SampleStats.h"
#include "halvane/tuner/TorqueGains.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TunerMoves.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TunerSettings.h"
#include "halvane/tuner/TunerTimers.h"
#include "halvane/tuner/TunerWatchdog.h"
#include "halvane/tuninglog/TuningLog.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/TuneXmlObj.h"
#include "netlib/api/ValueObj.h"

#include <algorithm>
#include <cmath>

namespace halvane {

using netlib::skipFailure;

namespace {

// A failed read returns 0 rather than an earlier value, so the comparisons that follow then see a
// very low Kv.
double kvOf(PhaseContext& ctx) {
    double v = 0;
    skipFailure([&] { v = ctx.node().held(TuningParam::Kv).Value()->DblValue(); });
    return v;
}

void setKv(PhaseContext& ctx, double v) {
    skipFailure([&] { GainSearches::setGain(ctx.node().held(TuningParam::Kv), v); });
}

double kipOf(PhaseContext& ctx) {
    double v = 0;
    skipFailure([&] { v = ctx.node().held(TuningParam::Kip).Value()->DblValue(); });
    return v;
}

/// A torque row is left below the selected one (none without a table).
bool roomToDetune(PhaseContext& ctx) {
    double count = 0;
    skipFailure([&] { count = need(ctx.node().tuneXml()).TrqGainCount(); });
    // With 5 rows the test is 4 > trqSel: row 3 still has room, row 4 has none.
    return count - 1 > ctx.torque().trqSel();
}

void stepTorque(PhaseContext& ctx, int rows) {
    skipFailure([&] { ctx.torque().AdjustTrqGains(rows); });
}

void logLine(PhaseContext& ctx, const QString& comment, const QString& type) {
    ctx.log().comment() = comment;
    skipFailure([&] { ctx.log().WriteLogLine(type); });
}

// A failed query counts as not armed, so the caller holds its move or trigger back and asks again
// on the next tick.
bool armed(PhaseContext& ctx) {
    bool on = false;
    skipFailure([&] { on = need(ctx.node().dataAcq()).IsArmed(); });
    if (!on) ctx.capture().expectArmed();
    return on;
}

void setCapture(PhaseContext& ctx) {
    skipFailure([&] { ctx.capture().SetupScopeCapture(2, 0.0, 3); });
}

double nowSec(PhaseContext& ctx) {
    return ctx.clock().now();
}

} // namespace

StepResonance::Verdict StepResonance::judgeResonance(bool kvAtMax, bool room, double kv, double kvCeiling,
                                                     double kvDetuneFactor, double resonFreq,
                                                     bool levelPasses) {
    Verdict v;
    if (!kvAtMax) {
        // With a factor of 0.1 and a ceiling of 13000 the limit is 14300: a Kv of 14000 steps the
        // torque, while 15000 leaves the torque step pending and lowers Kv instead.
        if (room && (kv <= kTorqueStepKv || (1.0 + kvDetuneFactor) * kvCeiling >= kv)) {
            v.stepTorque = true;
        } else {
            v.trqDetunePending = true;
            v.kvAtMax = !room;
        }
    }
    // Without a torque step Kv must drop whatever the frequency or level, otherwise the next cycle
    // would repeat the same gains. With kvAtMax set this is the sole action.
    v.lowerKv = (resonFreq < kKvDetuneHz && levelPasses) || !v.stepTorque;
    return v;
}

StepResonance::RaiseBack StepResonance::raiseKvBack(double kvDetuneSteps, bool kvAtMax, double savedKv,
                                                    double kv, double kvCeiling, double kvDetuneFactor) {
    RaiseBack r;
    const double top = (1.0 + kvDetuneFactor) * kvCeiling;
    // The margin of 1 keeps a Kv already at the limit, give or take rounding, from being raised
    // again without end.
    if (kvDetuneSteps <= 0 || kvAtMax || !(top - 1.0 > kv)) return r;
    r.raise = true;
    r.kvDetuneSteps = kvDetuneSteps - 0.25;
    // From a saved Kv of 20000 with factor 0.1, going from 1 step to 0.75 raises Kv from 18182 to
    // about 18620, unless the limit is lower. Zero steps means the saved Kv is reached; hitting
    // the limit also sets zero, so the next clean cycle ends the detune.
    r.kv = std::min(savedKv / std::pow(1.0 + kvDetuneFactor, r.kvDetuneSteps), top);
    if (top - 1.0 <= r.kv) r.kvDetuneSteps = 0;
    return r;
}

// ---------------------------------------------------------------------------
// StepResonDetune
// ---------------------------------------------------------------------------

void StepResonance::startCycle(PhaseContext& ctx) {
    m_stepPending = true;
    m_returnPending = !ctx.options().Unidirectional;
    // Cleared with the sum and the capture number so that neither a finding nor a mean of an
    // earlier cycle counts in this one.
    ctx.capture().results().resonance.resonating = false;
    m_meanSum = 0;
    m_judgedCapture = ctx.capture().captureNumber();
    ++ctx.work().stepTests;
}

bool StepResonance::readyToMove(PhaseContext& ctx) {
    if (m_captureSetupNeeded) {
        setCapture(ctx);
        m_captureSetupNeeded = false;
    }
    bool high = false;
    skipFailure([&] { high = ctx.moves().levelTooHigh(); });
    // The level is tested first, so arming is not queried, nor its wait started, while the motor
    // is still too loud. A failed level query does not hold the move back.
    return !high && armed(ctx);
}

void StepResonance::commandMove(PhaseContext& ctx, int direction) {
    TunerCapture& cap = ctx.capture();
    TunerMoves& moves = ctx.moves();
    const double settling = cap.results().step.settlingTime;
    cap.waitForScope = true;
    cap.results().resonCheckPending = true;
    moves.waitForIdle = true;
    moves.waitForSettled = true;
    cap.awaitTrigger = true;
    // This deadline is in milliseconds, the forced-trigger time below in seconds. At 20 s with a
    // settling time of 60 it is 20530; it is pushed on while the move lasts, so it really counts
    // from the end of the move.
    m_deadlineMs = nowSec(ctx) * 1000.0 + 500.0 + 0.5 * settling;
    skipFailure([&] {
        netlib::MotionObj& motion = ctx.node().heldMotion();
        const int step = direction * ctx.work().stepSize;
        const double planned = SampleStats::MoveTime(step, motion.MoveSetting2(), motion.MoveAccel());
        motion.MovePosn(step, 1);
        // The watchdog allows twice the planned move time plus its margin, and is told only after
        // the move command has gone through.
        ctx.watchdog().expect(TunerWatchdog::Wait::Move, 2.0 * planned + TunerWatchdog::kMarginSec);
    });
    m_forceTriggerTime = nowSec(ctx) + 1.0;
    m_captureSetupNeeded = true;
}

void StepResonance::judgeCapture(PhaseContext& ctx) {
    TunerCapture& cap = ctx.capture();
    // The caller gets here on every tick while the return move is held back; without this test one
    // capture would add its mean and lower Kv repeatedly.
    if (cap.captureNumber() == m_judgedCapture) return;
    m_judgedCapture = cap.captureNumber();
    const CaptureResults& r = cap.results();
    m_meanSum += SampleStats::MeanSample(r.samples, 0, static_cast<std::int32_t>(r.samples.size()) - 1,
                                         r.monitor.gain);
    if (!r.resonance.resonating) return;
    TuneWorkingValues& work = ctx.work();
    const Verdict v =
        judgeResonance(work.kvAtMax, roomToDetune(ctx), kvOf(ctx), work.kvCeiling, work.kvDetuneFactor,
                       r.resonance.resonFreq, r.resonance.resonAmpl > ctx.settings().detunedMinAmpl());
    if (v.stepTorque) stepTorque(ctx, 1);
    if (v.trqDetunePending) work.trqDetunePending = true;
    if (v.kvAtMax) work.kvAtMax = true;
    if (v.lowerKv) {
        m_kvDetuneSteps += 1.0;
        // Dividing the saved Kv, not the current one, keeps the steps on one scale: 22000 with
        // factor 0.1 gives 20000 after one step and 18182 after two.
        setKv(ctx, m_savedKv / std::pow(1.0 + work.kvDetuneFactor, m_kvDetuneSteps));
    }
}

ResonProgress StepResonance::StepResonDetune(PhaseContext& ctx) {
    TuneWorkingValues& work = ctx.work();
    TunerCapture& cap = ctx.capture();
    TunerMoves& moves = ctx.moves();
    TunerWatchdog& watchdog = ctx.watchdog();
    const bool oneWay = ctx.options().Unidirectional;

    // Start of a detune.
    if (ctx.stepTest().beginResonMove()) {
        moves.waitForIdle = moves.waitForSettled = false;
        cap.waitForScope = cap.awaitTrigger = false;
        m_captureSetupNeeded = true;
        // Kip is kept as a marker: a different value at the end shows that the torque rows were
        // stepped during this detune.
        m_savedKip = kipOf(ctx);
        m_savedKv = kvOf(ctx);
        m_kvDetuneSteps = 0;
        startCycle(ctx);
        skipFailure([&] { cap.SetMonitorPort(7, 100.0, 0.0); });
        skipFailure([&] { cap.SetCaptureSweep(255.0, true); });
        skipFailure([&] { PositionStepTest::setScopeSampling(ctx, 1); });
        skipFailure([&] { PositionStepTest::setResonMoveLimits(ctx); });
        return ResonProgress::Running;
    }

    // A capture that has not triggered a second after its move is forced.
    if (nowSec(ctx) > m_forceTriggerTime && cap.awaitTrigger && cap.waitForScope) {
        skipFailure([&] { ctx.log().WriteLogLine(QStringLiteral("Forcing trigger")); });
        skipFailure([&] { need(ctx.node().dataAcq()).ForceTrigger(); });
        cap.awaitTrigger = false;
    }

    // The move out.
    if (m_stepPending) {
        // The pending flag is cleared only once the move can go, so a held move is tried again on
        // the next tick.
        if (!readyToMove(ctx)) return ResonProgress::Running;
        m_stepPending = false;
        commandMove(ctx, 1);
    }

    // The waits: the move, its settling, the capture.
    if (moves.waitForIdle) {
        bool settled = false, done = false;
        skipFailure([&] { settled = ctx.node().heldMotion().MoveIsSettled(); });
        if (settled) moves.waitForIdle = moves.waitForSettled = false;
        skipFailure([&] { done = ctx.node().heldMotion().MoveIsDone(); });
        if (done) {
            moves.waitForIdle = false;
            watchdog.satisfied(TunerWatchdog::Wait::Move);
        } else {
            m_deadlineMs = nowSec(ctx) * 1000.0 + 500.0 + 0.5 * cap.results().step.settlingTime;
        }
    }
    // Covers the moving time too, since the deadline slides until the move is done. After that
    // settling is not polled again: unless it was seen by then, the wait runs to the deadline.
    if (nowSec(ctx) * 1000.0 < m_deadlineMs && moves.waitForSettled) return ResonProgress::Running;
    moves.waitForSettled = false;
    if (cap.waitForScope) {
        // Started only when the watchdog waits for nothing else, so the capture's time limit is
        // not restarted on each tick.
        if (watchdog.waiting() == TunerWatchdog::Wait::None) cap.expectCapture();
        return ResonProgress::Running;
    }

    // Judged before the return move, so a gain lowered after the move out already applies on the
    // way back.
    judgeCapture(ctx);

    // The move back.
    if (m_returnPending) {
        if (!readyToMove(ctx)) return ResonProgress::Running;
        setCapture(ctx);
        m_returnPending = false;
        commandMove(ctx, -1);
        return ResonProgress::Running;
    }

    // End of a cycle.
    if (oneWay) skipFailure([&] { need(ctx.drive()).TuneSync(); });
    const double kv = kvOf(ctx);
    // Tested before the resonance flag, so even a clean cycle ends the search here. With a ceiling
    // of 20000, a Kv of 9900 is too far down. This exit leaves the measured bias unchanged.
    const bool farDown = work.kvCeiling / 2.0 > kv;
    if (farDown || (kv < work.kvCeiling && work.kvAtMax)) {
        work.kvAtMax = true;
        logLine(ctx,
                farDown ? QStringLiteral("Kv decremented too far without getting rid of resonance")
                        : QStringLiteral("Kv decremented past last tested Kv and cannot be increased"),
                QStringLiteral("Transition"));
        ctx.stepTest().endResonMove();
        return ResonProgress::EndsSearch;
    }
    if (cap.results().resonance.resonating) {
        startCycle(ctx);
        return ResonProgress::Running;
    }
    const RaiseBack up =
        raiseKvBack(m_kvDetuneSteps, work.kvAtMax, m_savedKv, kv, work.kvCeiling, work.kvDetuneFactor);
    if (up.raise) {
        m_kvDetuneSteps = up.kvDetuneSteps;
        setKv(ctx, up.kv);
        startCycle(ctx);
        logLine(ctx, QStringLiteral("kvDetuneSteps = ") + QString::number(m_kvDetuneSteps),
                QStringLiteral("Debug"));
        return ResonProgress::Running;
    }
    bool endsSearch = false;
    // Changed torque gains call for two further rows. The search goes on only if Kv has come down
    // to the ceiling or below; a merely pending torque step is judged alike, but no row is stepped
    // for it here.
    if (m_savedKip != kipOf(ctx)) {
        stepTorque(ctx, 2);
        logLine(ctx, QStringLiteral("Trq detuned and resonance removed"), QStringLiteral("Transition"));
        endsSearch = kvOf(ctx) > work.kvCeiling;
    } else if (work.trqDetunePending) {
        logLine(ctx, QStringLiteral("Pending trq detune and resonance removed"),
                QStringLiteral("Transition"));
        endsSearch = kvOf(ctx) > work.kvCeiling;
    }
    ctx.stepTest().endResonMove();
    skipFailure([&] {
        const double ipeak = ctx.node().nodeParam(TuningParam::Ipeak)->Value()->DblValue();
        // The old bias counts as one more measurement beside the last cycle's one or two means.
        // With Ipeak 10, means 2 and 4 and an old bias of 0.3, the result is (0.6 + 0.3) / 3 =
        // 0.3.
        work.measuredTrqBias = (ipeak * m_meanSum / 100.0 + work.measuredTrqBias) / (oneWay ? 2.0 : 3.0);
    });
    skipFailure([&] { PositionStepTest::setScopeSampling(ctx, 0); });
    return endsSearch ? ResonProgress::EndsSearch : ResonProgress::Finished;
}

// ---------------------------------------------------------------------------
// StepResonSearch
// ---------------------------------------------------------------------------

void StepResonance::setQuietCapture(PhaseContext& ctx) {
    skipFailure([&] { ctx.capture().SetCaptureSweep(255.0, true); });
    setCapture(ctx);
    m_quietCapReq = true;
}

Progress StepResonance::StepResonSearch(PhaseContext& ctx, bool entry, bool trqDetune) {
    TuneWorkingValues& work = ctx.work();
    TunerCapture& cap = ctx.capture();
    TunerMoves& moves = ctx.moves();
    const double kvStep = 1.0 + work.kvDetuneFactor;

    // Entry: Kv one step lower, or the torque rows when Kv would fall below 10000.
    if (entry) {
        skipFailure([&] { cap.SetCaptureSweep(255.0, true); });
        setCapture(ctx);
        m_entryKv = kvOf(ctx);
        m_detuneExp = 1.0;
        // With factor 0.1 a Kv of 12000 becomes 10909, but 10500 would become 9545, so it stays
        // and a torque row is stepped instead.
        const double k = std::nearbyint(m_entryKv / kvStep);
        if (k < 10000) {
            logLine(ctx, QStringLiteral("Kv too low on entrance. Detune"), QStringLiteral("Debug"));
            stepTorque(ctx, 1);
            trqDetune = false;
        } else {
            setKv(ctx, k);
        }
        // Marks a torque step as owed; it is paid before Kv is raised or at the end of the search.
        m_trqDetuneReq = kvOf(ctx) <= work.kvCeiling || trqDetune;
        m_homePosn = ctx.stepTest().testPosn();
        m_homeSent = false;
        moves.waitForIdle = false;
        ctx.stepTest().restart();
        m_quietCapReq = true;
    }

    // The move home ends the search.
    if (m_homeSent && moves.waitForIdle) {
        bool done = false;
        skipFailure([&] { done = moves.moveDone(); });
        return done ? Progress::Finished : Progress::Running;
    }

    // A capture without motion.
    if (m_quietCapReq) {
        // The entry tick falls through to here as well. The request stays set until the capture is
        // armed, so the trigger is not forced too early.
        if (!armed(ctx)) return Progress::Running;
        cap.waitForScope = true;
        cap.results().resonCheckPending = true;
        skipFailure([&] { need(ctx.node().dataAcq()).ForceTrigger(); });
        cap.expectCapture();
        m_quietCapReq = false;
    }
    // On the tick the step test finishes, control goes straight on to judge its capture.
    if (!ctx.stepTest().idle()) {
        skipFailure([&] { ctx.stepTest().PosnStepMove(ctx, 0.0, false, true); });
        if (!ctx.stepTest().idle()) return Progress::Running;
    }
    if (cap.waitForScope) return Progress::Running;

    const bool resonating = cap.results().resonance.resonating;
    const bool room = roomToDetune(ctx);
    // From an exponent of 10 on the search gives up lowering and goes to its end, even with
    // resonance still present.
    if (resonating && m_detuneExp < 10) {
        const double kv = kvOf(ctx);
        // Without a torque row left Kv is lowered all the same, even below these limits.
        if (((kv <= work.kvCeiling && work.bestKv < 0) || kv <= 10000) && room) {
            logLine(ctx, QStringLiteral("Resonance still present, but Kv shouldn't go lower. Detune"),
                    QStringLiteral("Debug"));
            stepTorque(ctx, 1);
            m_trqDetuneReq = false;
            setQuietCapture(ctx);
            return Progress::Running;
        }
        // From 22000 with factor 0.1, exponent 2 gives 18182; the half step to 1.5 gives about
        // 19069.
        m_detuneExp += work.kvAtMax ? 0.5 : 1.0;
        setKv(ctx, m_entryKv / std::pow(kvStep, m_detuneExp));
        m_trqDetuneReq = kvOf(ctx) <= work.kvCeiling || trqDetune;
        setQuietCapture(ctx);
        return Progress::Running;
    }
    // The exponent moves in halves and stops at 0, so raising never passes the entry Kv.
    if (!resonating && kvOf(ctx) <= work.kvCeiling && !work.kvAtMax && m_detuneExp > 0) {
        if (m_trqDetuneReq) {
            stepTorque(ctx, 1);
            m_trqDetuneReq = false;
        }
        if (roomToDetune(ctx)) {
            m_detuneExp -= 0.5;
            setKv(ctx, m_entryKv / std::pow(kvStep, m_detuneExp));
            skipFailure([&] { ctx.stepTest().PosnStepMove(ctx, 0.0, false, true); });
            return Progress::Running;
        }
        // No row is left to offset a higher Kv, so the present Kv becomes final.
        work.kvAtMax = true;
    }

    // The end: the owed torque step, the ceiling, and the move home.
    if (m_trqDetuneReq && !work.kvAtMax) {
        stepTorque(ctx, 1);
        m_trqDetuneReq = false;
    }
    if (!roomToDetune(ctx)) work.kvAtMax = true;
    const double kv = kvOf(ctx);
    // The ceiling follows Kv down. A best Kv above it is no longer reachable and is dropped with
    // its settling time; -1 stands for none, as tested above.
    if (kv <= work.kvCeiling && work.kvAtMax) {
        work.kvCeiling = kv;
        if (work.bestKv > work.kvCeiling) {
            work.bestKv = -1.0;
            work.bestSettle = -1.0;
        }
    }
    // Later ticks see this flag and only wait for the move, so the judgement above is not run
    // again.
    m_homeSent = true;
    logLine(ctx, QStringLiteral("Sent home move to ") + QString::number(m_homePosn),
            QStringLiteral("Stop Step Resonance"));
    skipFailure([&] { moves.moveTo(m_homePosn); });
    moves.waitForIdle = true;
    return Progress::Running;
}

} // namespace halvane
