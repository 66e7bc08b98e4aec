/*
 * Searches for loop gains by changing a gain, running a step move and judging its response, again
 * and again. Each search is polled: the call with entry true resets its state, and later calls
 * return Running until a result ends it. stepDone gates the judgement, and the result is read from
 * the shared capture results, which the next move replaces. The searches also share the exit and
 * continue counters and the step driver, so one search has to end before another is entered.
 */
#include "halvane/phases/GainSearches.h"

#include "halvane/phases/SearchSteps.h"
#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/PhaseHost.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/tuner/TorqueGains.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TunerSettings.h"
#include "halvane/tuninglog/TuningLog.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/NumberFormat.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"

#include <algorithm>
#include <cmath>

namespace halvane {

namespace {

double get(const netlib::ValueObj& v) {
    return v.Value()->DblValue();
}

double maxOf(const netlib::ValueObj& v) {
    return v.Value()->MaxValue();
}

// The exact comparison relies on set capping at the maximum, so a gain raised too far lands on
// that value.
bool atMax(const netlib::ValueObj& v) {
    return get(v) == maxOf(v);
}

void set(netlib::ValueObj& v, double value) {
    GainSearches::setGain(v, value);
}

netlib::ValueObj& kv(PhaseContext& ctx) {
    return ctx.node().held(TuningParam::Kv);
}

netlib::ValueObj& kp(PhaseContext& ctx) {
    return ctx.node().held(TuningParam::KpOut);
}

// A reference to the live result, not a copy: writes through it, as in retest, change what later
// reads see.
StepResponseResult& step(PhaseContext& ctx) {
    return ctx.capture().results().step;
}

bool resonating(PhaseContext& ctx) {
    return ctx.capture().results().resonance.resonating;
}

/// The step-resonance test is due once the response crosses the reference sooner than the
/// set percentage of the first loop's crossing (never before that loop).
bool ringResonTestDue(PhaseContext& ctx, bool allowed) {
    const double base = ctx.work().baseRefCrossTime;
    if (!allowed || base <= 0) return false;
    // With a setting of 50 and a first crossing time of 20, the test is due once the crossing time
    // drops below 10.
    const double pct = ctx.settings().value(TunerSetting::StepResonStartRefCrossPct);
    return pct * base / 100.0 > step(ctx).refCrossTime;
}

} // namespace

netlib::ValueObj& heldGain(PhaseContext& ctx, int n) {
    return ctx.node().held(n);
}

double heldValue(PhaseContext& ctx, int n) {
    return heldGain(ctx, n).Value()->DblValue();
}

bool atOrAboveMax(const netlib::ValueObj& gain) {
    return gain.Value()->DblValue() >= gain.Value()->MaxValue();
}

// Puts no gain back and cleans nothing up; that stays with the caller, as in
// FeedForwardPhase::tick, which goes on to its cleanup.
void stopAtGainMax(PhaseContext& ctx, const QString& what) {
    const QString text = QStringLiteral("Shutdown while tuning %1. Gain hit max value!").arg(what);
    ctx.log().DebugPrint(text);
    ctx.run().StopForError(text);
    ctx.run().AutoTuneErrorMsg();
}

double GainSearches::asTaken(const netlib::ValueObj& gain, double value) {
    value = std::min(value, maxOf(gain));
    // A register of whole numbers takes the nearest one (halves to even).
    return gain.IsInteger() ? std::nearbyint(value) : value;
}

void GainSearches::setGain(netlib::ValueObj& gain, double value) {
    gain.Value()->setDblValue(asTaken(gain, value));
}

QString GainSearches::motionText(double motion) {
    return netlib::NumberFormat::FormatNumber(motion, QStringLiteral("0.###"));
}

// Keeps one contrary result from discarding an end condition already seen. After one end result, a
// first contrary result still returns true and a second clears both counters and returns false.
// End, contrary, end therefore reaches an exit count of 2. While it returns true, callers leave
// the gain alone and test again.
bool GainSearches::countResult(bool endCondition) {
    if (endCondition) {
        ++m_exitCount;
    } else if (m_exitCount > 0) {
        ++m_continueCount;
        if (m_continueCount >= 2) m_exitCount = m_continueCount = 0;
    }
    return m_exitCount != 0;
}

QString GainSearches::counterText() const {
    return QStringLiteral("exit counter = %1, continue counter = %2").arg(m_exitCount).arg(m_continueCount);
}

Progress GainSearches::finish(PhaseContext& ctx, const QString& comment) {
    ctx.log().comment() = comment;
    ctx.log().WriteLogLine(QStringLiteral("Transition"));
    return Progress::Finished;
}

// Without this check a gain that rounds back to its old value would be tested over and over. A
// gain of 10 with a factor of 0.04 asks for 10.4 and stays at 10. The transition is already logged
// here, so callers just return Finished.
bool GainSearches::stepped(PhaseContext& ctx, const netlib::ValueObj& gain, double before) {
    if (get(gain) != before) return true;
    finish(ctx, QStringLiteral("The step left the gain at %1 (whole numbers): the search ends")
                    .arg(netlib::NumberFormat::FormatNumber(before, QStringLiteral("0"))));
    return false;
}

// Overwrites the count of the last result before starting the next move, so callers have to read
// numOS first.
Progress GainSearches::retest(PhaseContext& ctx, int numOS) {
    step(ctx).numOS = numOS;
    m_steps.PosnStepMove(ctx);
    return Progress::Running;
}

// The caller's due flag stays true while the resonance test runs, which brings the next tick back
// here. The step move starts only after the test has finished, so the two do not overlap.
// EndsSearch ends the calling search without a transition line from here.
Progress GainSearches::resonTestThenStep(PhaseContext& ctx, bool& due,
                                         ResonProgress (SearchSteps::*test)(PhaseContext&)) {
    const ResonProgress progress = (m_steps.*test)(ctx);
    due = progress == ResonProgress::Running;
    if (progress == ResonProgress::EndsSearch) return Progress::Finished;
    if (progress == ResonProgress::Finished) m_steps.PosnStepMove(ctx);
    return Progress::Running;
}

// PosnStepMove both starts a move and carries it on, so this either finds the test idle or
// advances it by one call.
bool GainSearches::stepDone(PhaseContext& ctx) {
    if (m_steps.stepTestIdle(ctx)) return true;
    return m_steps.PosnStepMove(ctx) == Progress::Finished;
}

// ---------------------------------------------------------------------------

Progress GainSearches::IncrKvMotion(PhaseContext& ctx, bool entry) {
    TuneWorkingValues& work = ctx.work();
    if (entry) {
        m_resonDetunePending = false;
        m_steps.restartStepTest(ctx);
        m_steps.PosnStepMove(ctx);
        return Progress::Running;
    }
    if (m_resonDetunePending) {
        return resonTestThenStep(ctx, m_resonDetunePending, &SearchSteps::StepResonDetune);
    }
    if (!stepDone(ctx)) return Progress::Running;
    if (resonating(ctx)) ctx.torque().AdjustTrqGains(1);
    const double motion = ctx.capture().results().motion;
    // Both gains have to be at their maximum to end the search; with one of them there, the other
    // can still change the response.
    if ((atMax(kv(ctx)) && atMax(kp(ctx))) || motion > 0.5) {
        return finish(ctx, QStringLiteral("Motion detected ") + motionText(motion));
    }
    if (step(ctx).trqSatAtRef) {
        return finish(ctx, QStringLiteral("TrqSat at RefCross; Motion = ") + motionText(motion));
    }
    set(kv(ctx), (work.kvDetuneFactor + 1.0) * get(kv(ctx)));
    const int numOS = step(ctx).numOS;
    if (numOS == 0)
        set(kp(ctx), (work.kpStepFactor + 1.0) * get(kp(ctx)));
    else if (numOS >= 2)
        set(kp(ctx), get(kp(ctx)) / (work.kpStepFactor + 1.0));
    // With the resonance test enabled the next step move waits until the detune test is over;
    // otherwise it starts at once.
    m_resonDetunePending = ctx.options().EnableResonanceTest;
    if (!m_resonDetunePending) m_steps.PosnStepMove(ctx);
    return Progress::Running;
}

// Raises the gain until two results count as ringing, with at most one contrary result between
// them. A gain at its maximum counts as ringing too, so the search cannot stay there.
Progress GainSearches::IncrKpRing(PhaseContext& ctx, bool entry, netlib::ValueObj& gain, double factor,
                                  bool resonTest) {
    if (entry) {
        m_resonTestAllowed = resonTest;
        // Decided from the result that the preceding state left behind. If the test is due, the
        // entry call runs on into it below and no step move is started first.
        m_ringResonTestDue = ringResonTestDue(ctx, m_resonTestAllowed);
        ctx.capture().results().resonance.resonating = false;
        m_exitCount = m_continueCount = 0;
        m_steps.restartStepTest(ctx);
        if (!m_ringResonTestDue) {
            m_steps.PosnStepMove(ctx);
            return Progress::Running;
        }
    }
    if (m_ringResonTestDue) {
        return resonTestThenStep(ctx, m_ringResonTestDue, &SearchSteps::StepResonTest);
    }
    if (!stepDone(ctx)) return Progress::Running;
    countResult(step(ctx).ringing || atMax(gain));
    if (m_exitCount >= 2) {
        return finish(ctx, QStringLiteral("Ringing: ") + counterText());
    }
    // After a single ringing result the count is 1, and the same gain is tested again to confirm
    // it.
    if (m_exitCount == 0) {
        const double before = get(gain);
        set(gain, (factor + 1.0) * get(gain));
        // A response with fewer than 2 OS is far from ringing and gets a double step: with a
        // factor of 0.1, 100 goes to 110 and then 121.
        if (step(ctx).numOS < 2) set(gain, (factor + 1.0) * get(gain));
        if (!stepped(ctx, gain, before)) return Progress::Finished;
    }
    m_ringResonTestDue = ringResonTestDue(ctx, m_resonTestAllowed);
    if (!m_ringResonTestDue) m_steps.PosnStepMove(ctx);
    return Progress::Running;
}

// Closes in on a gain that shows one OS twice. It comes down in full steps, goes up in quarter
// steps, and halves both after the first reversal.
Progress GainSearches::ReduceKpTo1OS(PhaseContext& ctx, bool entry, netlib::ValueObj& gain, double factor) {
    TuneWorkingValues& work = ctx.work();
    if (entry) {
        // the result of the test that ended the previous state is judged at once
        m_kpRaised = false;
        m_stepDivisor = 1;
        ctx.capture().results().resonance.resonating = false;
        m_exitCount = m_continueCount = 0;
    }
    if (!stepDone(ctx)) return Progress::Running;
    const int numOS = step(ctx).numOS;
    // Too little motion makes the earlier verdicts worthless: Kv is raised, and the counters and
    // the step size start over.
    if (ctx.capture().results().motion < 0.5) {
        set(kv(ctx), get(kv(ctx)) * (work.kvDetuneFactor + 1.0));
        if (numOS == 0)
            set(gain, get(gain) * (factor + 1.0));
        else if (numOS >= 2)
            set(gain, get(gain) / (factor + 1.0));
        m_exitCount = m_continueCount = 0;
        m_stepDivisor = 1;
        m_kpRaised = false;
    } else if (numOS == 1) {
        ++m_exitCount;
        if (m_exitCount >= 2) {
            return finish(ctx, QStringLiteral("One OS seen: ") + counterText());
        }
    } else if (numOS == 0) {
        if (!countResult(false)) {
            if (atMax(gain)) {
                return finish(ctx, QStringLiteral("Param at max with no OS"));
            }
            // With a factor of 0.2 the gain rises by 5 percent, or by 2.5 percent once the divisor
            // is 2.
            const double before = get(gain);
            set(gain, get(gain) * (factor / (m_stepDivisor * 4.0) + 1.0));
            if (!stepped(ctx, gain, before)) return Progress::Finished;
            m_kpRaised = true;
        }
    } else if (!countResult(false)) {
        // Too many OS right after a raise means the target lies between the last two gains. The
        // first such reversal halves the steps; with a factor of 0.2 the divisor for lowering goes
        // from 1.2 to 1.1.
        if (m_kpRaised) {
            if (m_stepDivisor == 2) {
                // a second reversal at the finer step
                return Progress::Finished;
            }
            m_stepDivisor = 2;
            m_kpRaised = false;
        }
        set(gain, get(gain) / (factor / m_stepDivisor + 1.0));
        if (get(gain) < 10) {
            return finish(ctx, QStringLiteral("Kp < 10"));
        }
    }
    return retest(ctx, 2);
}

// A simpler descent than ReduceKpTo1OS, with fixed step sizes and a floor. With a factor of 0.2 a
// whole-number gain of 100 goes to 83, and to 87 if that shows no OS.
Progress GainSearches::ReduceGainTo1OS(PhaseContext& ctx, bool entry, netlib::ValueObj& gain, double factor,
                                       double minGain) {
    if (entry) {
        m_gainRaised = false;
        m_gainAtMin = false;
        m_exitCount = m_continueCount = 0;
    }
    if (!stepDone(ctx)) return Progress::Running;
    const int numOS = step(ctx).numOS;
    // Two or more OS after a raise means that the coarse step was too low and the quarter step too
    // high, so the search ends instead of swinging between them.
    if (m_gainAtMin || (numOS >= 2 && m_gainRaised)) {
        return finish(ctx, QStringLiteral("Could not get a single OS"));
    }
    if (numOS == 1) {
        ++m_exitCount;
        if (m_exitCount >= 2) {
            return finish(ctx, QStringLiteral("One OS seen: ") + counterText());
        }
    } else if (numOS == 0) {
        if (!countResult(false)) {
            const double before = get(gain);
            set(gain, (factor / 4.0 + 1.0) * get(gain));
            if (!stepped(ctx, gain, before)) return Progress::Finished;
            m_gainRaised = true;
        }
    } else if (!countResult(false)) {
        set(gain, get(gain) / (factor + 1.0));
        if (get(gain) <= minGain) {
            set(gain, minGain);
            m_gainAtMin = true;
        }
    }
    return retest(ctx, 2);
}

// Raises the gain while that still shrinks the first OS, then tries one half step before giving
// up.
Progress GainSearches::IncrGainToRemoveOS(PhaseContext& ctx, bool entry, netlib::ValueObj& gain,
                                          double factor) {
    const StepResponseResult& r = step(ctx);
    if (entry) {
        m_exitCount = m_continueCount = 0;
        m_halfStepDone = false;
        // The target is halfway between the amplitude at entry and 0.015, so 0.055 gives 0.035. It
        // has to be taken before the move starts, because r refers to the live result.
        m_os1Target = (r.os1Ampl + 0.015) / 2.0;
        m_steps.PosnStepMove(ctx);
        return Progress::Running;
    }
    if (!stepDone(ctx)) return Progress::Running;
    TunerBinding& b = ctx.node();
    const bool integralLow = get(b.held(TuningParam::KiOut)) * 1000.0 < get(b.held(TuningParam::Knv));
    // A gain of less than 0.01 over the previous amplitude counts as no improvement. That stops
    // the search only when the target is reached or Ki-out is low against Knv: 3 against 4000 is
    // low, since 3000 is below 4000.
    const bool stop = ((integralLow || r.os1Ampl <= m_os1Target) && r.prevOS1Ampl - 0.01 < r.os1Ampl) ||
                      r.numOS == 0 || m_halfStepDone || atMax(gain);
    const double before = get(gain);
    if (!stop) {
        set(gain, get(gain) * (factor + 1.0));
        // At the maximum the half step is capped back to the old value, and stepped ends the
        // search.
        if (!stepped(ctx, gain, before)) return Progress::Finished;
    } else if (r.os1Ampl > 0.005 && !m_halfStepDone) {
        set(gain, get(gain) * (factor / 2.0 + 1.0));
        if (!stepped(ctx, gain, before)) return Progress::Finished;
        m_halfStepDone = true;
    } else {
        return finish(ctx,
                      r.numOS == 0 ? QStringLiteral("No OS seen") : QStringLiteral("No OS improvement seen"));
    }
    return retest(ctx, 2);
}

// Works in two stages. Kp is lowered until fewer than 2 OS remain, then Kv is raised until none
// are left. Once Kv has been raised, a result with more than one OS lowers Kp again without going
// back to the first stage.
Progress GainSearches::RemoveOS(PhaseContext& ctx, bool entry) {
    TuneWorkingValues& work = ctx.work();
    if (entry) {
        m_kvRaised = false;
        m_osResonTestDue = false;
        work.trqDetunePending = false;
        m_steps.restartResonMove(ctx);
        ctx.node().held(TuningParam::Sculpt).Value()->setDblValue(4.0);
        m_steps.PosnStepMove(ctx);
        return Progress::Running;
    }
    if (m_osResonTestDue) {
        return resonTestThenStep(ctx, m_osResonTestDue, &SearchSteps::StepResonDetune);
    }
    if (!stepDone(ctx)) return Progress::Running;
    const bool enabled = ctx.options().EnableResonanceTest;
    if (resonating(ctx) && enabled) {
        return finish(ctx, QStringLiteral("Step resonance detected"));
    }
    const int numOS = step(ctx).numOS;
    auto raiseKv = [&] { set(kv(ctx), get(kv(ctx)) * (work.kvDetuneFactor + 1.0)); };
    auto lowerKp = [&] { set(kp(ctx), get(kp(ctx)) / (work.kpStepFactor + 1.0)); };
    if (m_kvRaised) {
        // kvAtMax lives in the shared working values and is not cleared here, so if it is already
        // set the search ends at the first result judged after a raise.
        if (step(ctx).trqSatAtRef || atMax(kv(ctx))) work.kvAtMax = true;
        if (work.kvAtMax) {
            return finish(ctx, QStringLiteral("Kv at Maximum value"));
        }
        if (numOS == 0) {
            return finish(ctx, QStringLiteral("OS removed"));
        }
        if (numOS > 1)
            lowerKp();
        else
            raiseKv();
    } else if (numOS < 2) {
        // The first raise also happens when numOS is already 0; the success test above applies
        // only to results taken after a raise.
        raiseKv();
        m_kvRaised = true;
    } else {
        lowerKp();
    }
    m_osResonTestDue = enabled;
    if (!m_osResonTestDue) m_steps.PosnStepMove(ctx);
    return Progress::Running;
}

// Lowers Kv step by step and, at each Kv, moves Kp in shrinking steps to look for a response with
// one OS. Values of Kv at or below 2000, or at or below kvCeiling once a bestKv exists, end the
// search.
Progress GainSearches::RemoveKv2OS(PhaseContext& ctx, bool entry) {
    TuneWorkingValues& work = ctx.work();
    const double kvStep = 1.0 + work.kvDetuneFactor;
    const double kpStep = 1.0 + work.kpStepFactor;
    if (entry) {
        set(kv(ctx), get(kv(ctx)) / kvStep);
        if ((work.bestKv > 0 && get(kv(ctx)) <= work.kvCeiling) || get(kv(ctx)) <= 2000) {
            return finish(ctx, QStringLiteral("Kv lower than previously tested value"));
        }
        m_steps.PosnStepMove(ctx);
        m_kpExponent = 0.5;
        m_kv2OSKpRaised = false;
        return Progress::Running;
    }
    if (!stepDone(ctx)) return Progress::Running;
    StepResponseResult& r = step(ctx);
    if (r.numOS == 0) {
        if (atMax(kp(ctx))) {
            return finish(ctx, QStringLiteral("Kp Maxed out"));
        }
        // The old count is replaced before the next move, as retest does.
        r.numOS = 2;
        set(kp(ctx), get(kp(ctx)) * std::pow(kpStep, m_kpExponent / 2.0));
        m_kv2OSKpRaised = true;
    } else if (r.numOS == 1) {
        // One OS is the wanted response; Kv still goes down one more step before the search ends.
        ctx.log().comment() = QStringLiteral("One OS seen");
        ctx.log().WriteLogLine(QStringLiteral("Transition"));
        set(kv(ctx), get(kv(ctx)) / kvStep);
        return Progress::Finished;
    } else if (m_kpExponent < 0.25) {
        if (get(kv(ctx)) <= 2000) {
            return finish(ctx, QStringLiteral("Kv lower than min value"));
        }
        set(kv(ctx), get(kv(ctx)) / kvStep);
        m_kv2OSKpRaised = false;
        m_kpExponent = 0.5;
        if (get(kv(ctx)) <= work.kvCeiling && work.bestKv > 0) {
            return finish(ctx, QStringLiteral("Kv lower than previously tested value"));
        }
    } else {
        // Too many OS after a raise is a reversal, and the exponent is halved before Kp comes
        // down. With a kpStep of 1.21, the exponent 0.5 divides Kp by 1.1.
        if (m_kv2OSKpRaised) {
            m_kpExponent /= 2.0;
            m_kv2OSKpRaised = false;
        }
        set(kp(ctx), get(kp(ctx)) / std::pow(kpStep, m_kpExponent));
    }
    m_steps.PosnStepMove(ctx);
    return Progress::Running;
}

// Lowers Kp until numOS has been 0 twice, stores that Kp as Kp0 and gives Kp its old value back.
Progress GainSearches::TuneKpZero(PhaseContext& ctx, bool entry) {
    TuneWorkingValues& work = ctx.work();
    const double kpStep = 1.0 + work.kpStepFactor;
    if (entry) {
        m_savedKp = get(kp(ctx));
        // Kp is lowered only to find Kp0: a stop before the end puts it back.
        ctx.journal().holdAndWrite(kp(ctx), asTaken(kp(ctx), get(kp(ctx)) / kpStep));
        m_exitCount = m_continueCount = 0;
        m_steps.PosnStepMove(ctx);
        return Progress::Running;
    }
    if (!stepDone(ctx)) return Progress::Running;
    if (step(ctx).numOS == 0) {
        ++m_exitCount;
        if (m_exitCount >= 2) {
            // Kp0 has to be written before Kp is restored, since it is read from the lowered Kp.
            // Both are marked as results after their final writes.
            ctx.log().comment() = QStringLiteral("No OS seen: ") + counterText();
            ctx.log().WriteLogLine(QStringLiteral("Transition"));
            set(ctx.node().held(TuningParam::Kp0), get(kp(ctx)));
            set(kp(ctx), m_savedKp);
            ctx.journal().markResult(ctx.node().held(TuningParam::Kp0));
            ctx.journal().markResult(kp(ctx));
            return Progress::Finished;
        }
    } else if (!countResult(false)) {
        set(kp(ctx), get(kp(ctx)) / kpStep);
    }
    return retest(ctx, 1);
}

} // namespace halvane
