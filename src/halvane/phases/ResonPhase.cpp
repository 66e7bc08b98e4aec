/*
 * Looks for resonance along the travel by alternating position step tests with captured moves over
 * equal segments, out and, unless one-way, back. Set-up plans the traverse and moves to its start;
 * the full-stroke state then advances one action at a time and stops as soon as the shared capture
 * results show resonance. Clean-up restores node fields and counts the retunes. The plan and the
 * segment index outlive a pass, so after a retune the phase resumes the traverse where it stopped.
 * Set-up relies on the working value kvKpRetune to tell a first pass from a resumed one.
 */
#include "halvane/phases/ResonPhase.h"

#include "halvane/phases/KvKpPhase.h"
#include "halvane/phases/NodeSearchSteps.h"
#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/PhaseHost.h"
#include "halvane/tuner/PositionStepTest.h"
#include "halvane/analysis/SampleStats.h"
#include "halvane/tuner/SavedNodeSettings.h"
#include "halvane/journal/MotorJournal.h"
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
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace halvane {

// The retune link stores only the address of the other descriptor, so it does not depend on which
// of the two static objects is initialised first.
const PhaseInfo ResonPhase::kInfo{
    .state = 8,
    .name = "RESON",
    .errorName = "Resonance",
    .option = &TunerOptions::TuneResonanceStroke,
    .estimateSec = 600,
    .againOnResonance = &KvKpPhase::kInfo,
    .words = "Checking for resonance",
    .box = {"chkTuneResonStroke", "Tune Full Stroke Resonance",
            "The run checks for resonance over the whole stroke (phase RESON)."},
};

namespace {

enum State : int {
    kIdle = 0,
    kSetup = 1,
    kFullStroke = 2,
    kTuneKpZero = 5,
    kCleanup = 6,
};

double valueOf(const netlib::ValueObj* v) {
    return v->Value()->DblValue();
}

// In the default rounding mode ties go to the even number, 2.5 to 2 and -2.5 to -2. Rounding is
// symmetric about zero, so a segment has the same whole length out and back.
int toLong(double v) {
    return static_cast<int>(std::nearbyint(v));
}

} // namespace

// m_steps is bound to the object m_own holds, so m_own has to be initialised first. Members are
// initialised in their order of declaration, not in the order written here.
ResonPhase::ResonPhase() : m_own(std::make_unique<NodeSearchSteps>()), m_steps(*m_own), m_search(m_steps) {
}

// m_own stays empty here, and steps is kept by reference: the caller must keep it alive as long as
// the phase.
ResonPhase::ResonPhase(SearchSteps& steps) : m_steps(steps), m_search(m_steps) {
}

ResonPhase::~ResonPhase() = default;

// ---------------------------------------------------------------------------
// The traverse plan
// ---------------------------------------------------------------------------

double ResonPhase::moveVelocity(double countsPerRev, double posnScale, double velMax) {
    // The lower of 50/60 of a revolution per second and three quarters of the maximum. For 8000
    // counts, a scale of 1 and a maximum of 6000 these are 6667 and 4500, so 4500 is used.
    return std::min(countsPerRev * posnScale * 50.0 / 60.0, velMax * 0.75);
}

// About one segment per second of planned motion: 9.4 s gives 9. The floor of 1 covers short
// moves, as 0.4 s would round to 0 and planStroke divides by the result.
int ResonPhase::segmentCount(double moveTimeSec) {
    return std::max(static_cast<int>(std::nearbyint(moveTimeSec)), 1);
}

ResonPhase::StrokePlan ResonPhase::planStroke(const StrokeInputs& in) {
    StrokePlan p;
    // The margin at each end is the larger of 20 degrees of a turn and 5 % of the travel. With
    // 8000 counts per turn and a travel of 0 to 100000 that is 5000 rather than 444, which leaves
    // 5000 to 95000.
    const double e = std::max(in.countsPerRev * 20.0 / 360.0, (in.strokeMax - in.strokeMin) * 0.05);
    p.lo = in.strokeMin + e;
    p.hi = in.strokeMax - e;
    double dist = in.countsPerRev * 25.0;
    if (!in.unidirectional) {
        // A travel narrower than the margins leaves no traverse at all (never a negative one).
        dist = std::max(std::min(dist, p.hi - p.lo), 0.0);
        // Tested while dist is still a magnitude, since each direction applies its own sign.
        // Continuing the example, the 25 turns (200000) are cut to 90000; a motor at 50000
        // stepping positive would reach 140000, past 95000, so it has to move first.
        p.premoveNeeded =
            dist > 0 && (in.stepDirPositive ? in.position + dist > p.hi : in.position - dist < p.lo);
    }
    if (!in.stepDirPositive) dist = -dist;
    // Here dist is already signed, so one subtraction serves both directions: 95000 - 90000 = 5000
    // going positive, 5000 + 90000 = 95000 going negative.
    if (p.premoveNeeded) p.premoveTarget = in.stepDirPositive ? p.hi - dist : p.lo - dist;
    p.traverse = dist;
    p.moveTimeSec = SampleStats::MoveTime(dist * in.posnScale, in.velocity, in.accel);
    p.segments = segmentCount(p.moveTimeSec);
    p.segmentDist = dist / p.segments;
    return p;
}

// ---------------------------------------------------------------------------
// The phase
// ---------------------------------------------------------------------------

void ResonPhase::go(PhaseContext& ctx, int state, const char* name) {
    m_resonState = state;
    m_stateEntry = true;
    ctx.run().setMinorState(QString::fromLatin1(name));
}

bool ResonPhase::entry() {
    return std::exchange(m_stateEntry, false);
}

// Runs again for each pass after a retune, so it leaves the retune count and the traverse plan
// alone. strokeSetup resets them on a first pass.
void ResonPhase::start(PhaseContext& ctx) {
    m_done = false;
    ctx.torque().setAdjustable(false);
    go(ctx, kSetup, "SETUP");
}

void ResonPhase::tick(PhaseContext& ctx) {
    m_alert = false;
    try {
        if (ctx.run().IsAlertPresent()) {
            m_alert = true;
            ctx.log().DebugPrint(QStringLiteral("Shutdown while tuning final resonance"));
            // dispatch has no case for this state but tests for it after the switch, so clean-up
            // runs within this same tick.
            m_resonState = kCleanup;
        }
        dispatch(ctx);
    } catch (const netlib::OutsideError& e) {
        ctx.log().DebugPrint(QStringLiteral("Error tuning Resonance"));
        ctx.log().DebugPrint(e.source() + QStringLiteral(": ") + e.description());
        // Set before the rethrow, so the state is clean-up whichever way this handler is left.
        m_resonState = kCleanup;
        // A node that stops answering ends the run through the tick's own handler.
        if (e.number() == netlib::NetErrors::NodeNotResponding) throw;
        ctx.run().StopForError(e.description());
    }
}

void ResonPhase::dispatch(PhaseContext& ctx) {
    switch (m_resonState) {
    case kSetup:
        if (strokeSetup(ctx, entry()) == Progress::Finished) go(ctx, kFullStroke, "FULL STROKE");
        break;

    case kFullStroke:
        if (fullStroke(ctx, entry()) == Progress::Running) break;
        if (ctx.capture().results().resonance.resonating) {
            ctx.log().WriteLogLine(QStringLiteral("Reson Retune"));
            go(ctx, kCleanup, "CLEANUP");
        } else if (ctx.options().Defer0OSTuning && ctx.options().TuneKvKp) {
            // Zero overshoot was deferred to this phase, so once the stroke shows no resonance the
            // KpZero search runs here. Both gains are written before the step move is set up for
            // it.
            TunerBinding& b = ctx.node();
            for (const int n : {TuningParam::KiOut, TuningParam::Knv})
                ctx.journal().holdAndWrite(b.held(n), GainSearches::asTaken(b.held(n), 0));
            ctx.stepTest().SetupStepMove(ctx);
            // the search starts on the next tick
            go(ctx, kTuneKpZero, "TUNE KPZERO");
        } else {
            go(ctx, kCleanup, "CLEANUP");
        }
        break;

    case kTuneKpZero:
        if (m_search.TuneKpZero(ctx, entry()) == Progress::Finished) {
            ctx.log().WriteLogLine(QStringLiteral("Reson No OS"));
            go(ctx, kCleanup, "CLEANUP");
        }
        break;

    default:
        break;
    }
    // Tested after the switch, so a state that has just moved to clean-up finishes in the same
    // tick.
    if (m_resonState == kCleanup) cleanup(ctx);
}

void ResonPhase::cleanup(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    // The field can be absent, and the journal may hold no user value for it; in either case it is
    // left untouched.
    if (netlib::FieldObj* expert = b.field(TunerField::ExpertVmt)) {
        if (const std::optional<double> user = ctx.journal().userValue(MotorJournal::keyOf(*expert)))
            expert->setFieldVal(static_cast<std::int64_t>(*user));
    }
    b.heldField(TunerField::QuellorMode).setFieldVal(1);
    b.heldField(TunerField::DisableNonLinearGains).setFieldVal(0);
    go(ctx, kIdle, "IDLE");
    m_done = true;
    // Resonance still showing here means another retune pass. With a limit of 3, three such
    // clean-ups raise the count to 3 and the fourth stops the run with an error. An alert does not
    // use up a retune.
    ctx.log().WriteLogLine(QStringLiteral("Res Tune Complete"));
    // KV_KP_RETUNE follows while a resonance shows; the loop gets a bound of its own.
    if (ctx.capture().results().resonance.resonating && !m_alert) {
        if (m_retunes >= kMaxRetunes) {
            ctx.run().StopForError(QStringLiteral("Resonance not removed after %1 retunes").arg(kMaxRetunes));
            return;
        }
        ++m_retunes;
    }
}

void ResonPhase::setMoveLimits(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    netlib::MotionObj& motion = b.heldMotion();
    motion.setMoveSetting2(moveVelocity(valueOf(b.nodeParam(TuningParam::CountsPerRev)), b.posnScale(),
                                        valueOf(b.nodeParam(TuningParam::VelMax))));
    // The acceleration is derived from the velocity read back after the line above, so the order
    // matters. At ten times the velocity, full speed is reached in 0.1 s.
    motion.setMoveAccel(motion.MoveSetting2() * 10.0);
}

// ---------------------------------------------------------------------------
// SETUP
// ---------------------------------------------------------------------------

Progress ResonPhase::strokeSetup(PhaseContext& ctx, bool entry) {
    TunerBinding& b = ctx.node();
    TuneWorkingValues& work = ctx.work();
    TunerMoves& moves = ctx.moves();
    const double nowMs = ctx.clock().now() * 1000.0;

    if (entry) {
        m_premoveNeeded = false;
        b.heldField(TunerField::DisableNonLinearGains).setFieldVal(1);
        PositionStepTest::setScopeSampling(ctx, 1);
        b.held(TuningParam::Sculpt).Value()->setDblValue(4.0);
        setMoveLimits(ctx);
        ctx.capture().SetMonitorPort(7, 100.0, 0.0);
        // First pass only. On a retune pass the start position, plan, direction and segment index
        // are kept, so the traverse goes on from the segment it had reached. Planning again from
        // the present position would lose both that progress and the place to return to.
        if (!work.kvKpRetune) {
            netlib::ValueObj& posn = b.held(TuningParam::PosnCmd);
            posn.Refresh();
            work.startPosn = valueOf(&posn);
            b.heldField(TunerField::QuellorMode).setFieldVal(0);
            TunerOptions& options = ctx.options();
            netlib::MotionObj& motion = b.heldMotion();
            StrokeInputs in;
            in.countsPerRev = valueOf(b.nodeParam(TuningParam::CountsPerRev));
            in.posnScale = b.posnScale();
            in.strokeMin = need(ctx.settings().object(TunerSetting::StrokeMin)).Value()->DblValue();
            in.strokeMax = need(ctx.settings().object(TunerSetting::StrokeMax)).Value()->DblValue();
            in.position = work.startPosn;
            in.unidirectional = options.Unidirectional;
            in.stepDirPositive = options.StepDirPositive;
            in.velocity = motion.MoveSetting2();
            in.accel = motion.MoveAccel();
            // A motor outside the travel would traverse counts nobody has shown: no move.
            if (in.position < in.strokeMin || in.position > in.strokeMax)
                throw netlib::OutsideError(
                    9, QStringLiteral("ResonPhase:strokeSetup"),
                    QStringLiteral("The motor is at %1 counts, outside the travel set for tuning (%2 to %3 counts)")
                        .arg(in.position, 0, 'f', 0)
                        .arg(in.strokeMin, 0, 'f', 0)
                        .arg(in.strokeMax, 0, 'f', 0));
            const StrokePlan plan = planStroke(in);
            m_premoveNeeded = plan.premoveNeeded;
            m_premoveTarget = plan.premoveTarget;
            m_strokeSegments = plan.segments;
            m_segmentDist = plan.segmentDist;
            m_strokeDir = 1;
            m_strokeSegment = 0;
            m_retunes = 0;
        }
    }

    // The move to the start point.
    if (m_premoveNeeded) {
        // The flag stays set while the level is too high, so the move is tried again next tick and
        // sent once.
        if (moves.levelTooHigh()) return Progress::Running;
        m_premoveNeeded = false;
        moves.moveTo(toLong(m_premoveTarget));
        moves.waitForSettled = true;
        m_setupDeadlineMs = nowMs + 500.0;
    }
    if (moves.waitForIdle) motionWait(ctx, m_setupDeadlineMs);
    // Settling gets 500 ms, and motionWait moves that deadline on while the motor is still
    // travelling. Once it has passed, set-up continues even if the move never reported settled.
    if (nowMs < m_setupDeadlineMs && moves.waitForSettled) return Progress::Running;
    work.kvDetuneFactor = 0.2;
    moves.waitForSettled = false;
    // Marks the plan as made: the next set-up, after a retune, will skip the planning branch.
    work.kvKpRetune = true;
    return Progress::Finished;
}

// Called each tick during a move. Until the move is done it keeps pushing the caller's deadline to
// 500 ms from now, so the settling allowance runs from the end of the motion and not from its
// start.
void ResonPhase::motionWait(PhaseContext& ctx, double& deadlineMs) {
    TunerMoves& moves = ctx.moves();
    netlib::MotionObj& motion = ctx.node().heldMotion();
    if (motion.MoveIsSettled()) {
        moves.waitForIdle = false;
        moves.waitForSettled = false;
    }
    if (motion.MoveIsDone()) {
        moves.waitForIdle = false;
        ctx.watchdog().satisfied(TunerWatchdog::Wait::Move);
    } else {
        deadlineMs = ctx.clock().now() * 1000.0 + 500.0;
    }
}

// ---------------------------------------------------------------------------
// FULL STROKE
// ---------------------------------------------------------------------------

void ResonPhase::prepareSegmentCapture(PhaseContext& ctx) {
    // Each step has its own skipFailure, so a failure skipped in one leaves the others to run. The
    // limits are set before the sweep because the planned time is computed from them.
    TunerBinding& b = ctx.node();
    using netlib::skipFailure;
    skipFailure([&] { b.held(TuningParam::Sculpt).Value()->setDblValue(4.0); });
    skipFailure([&] { setMoveLimits(ctx); });
    skipFailure([&] { ctx.capture().SetMonitorPort(7, 100.0, 0.0); });
    skipFailure([&] {
        netlib::MotionObj& motion = b.heldMotion();
        const double moveMs =
            SampleStats::MoveTime(m_segmentDist * b.posnScale(), motion.MoveSetting2(), motion.MoveAccel()) *
            1000.0;
        ctx.capture().SetCaptureSweep(moveMs + valueOf(b.nodeParam(TuningParam::SculptTime)), true);
    });
}

void ResonPhase::startSegmentMove(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    TunerCapture& cap = ctx.capture();
    TunerMoves& moves = ctx.moves();
    using netlib::skipFailure;
    // This function is called again on each tick until the acquisition is armed; the flag keeps
    // those repeats from setting up the capture anew.
    if (m_captureSetupNeeded) {
        skipFailure([&] { cap.SetupScopeCapture(2, 0.0, 3); });
        m_captureSetupNeeded = false;
    }
    // Starts as false, so a failed query counts as not armed and the move is held back.
    bool armed = false;
    skipFailure([&] { armed = need(b.dataAcq()).IsArmed(); });
    if (!armed) {
        cap.expectArmed();
        return;
    }
    ctx.watchdog().satisfied(TunerWatchdog::Wait::Arming);
    // Advanced only once the acquisition is armed, so waiting ticks do not count as segments. The
    // value is the boundary the move will end at.
    m_strokeSegment += m_strokeDir;
    // The result flags are put in place before the move is sent, so that a capture it triggers is
    // checked for resonance and not analysed as a step.
    cap.waitForScope = true;
    CaptureResults& r = cap.results();
    r.resonCheckPending = true;
    r.analyzeStep = false;
    r.moveCapture = true;
    r.resonance.resonating = false;
    moves.waitForIdle = true;
    moves.waitForSettled = true;
    cap.awaitTrigger = true;
    m_deadlineMs = ctx.clock().now() * 1000.0 + 500.0;
    const int d = toLong(m_strokeDir * m_segmentDist);
    skipFailure([&] {
        netlib::ValueObj& posnCmd = b.held(TuningParam::PosnCmd);
        posnCmd.Refresh();
        ctx.stepTest().setTestPosn(toLong(valueOf(&posnCmd) + d));
    });
    skipFailure([&] {
        netlib::MotionObj& motion = b.heldMotion();
        const double planned = SampleStats::MoveTime(d, motion.MoveSetting2(), motion.MoveAccel());
        motion.MovePosn(d, 1);
        ctx.watchdog().expect(TunerWatchdog::Wait::Move, 2.0 * planned + TunerWatchdog::kMarginSec);
    });
    m_forceTriggerTime = ctx.clock().now() + 1.0;
    // The next segment needs a new capture set-up, and a step test comes before it.
    m_captureSetupNeeded = true;
    m_stepTurn = true;
}

Progress ResonPhase::fullStroke(PhaseContext& ctx, bool entry) {
    using netlib::skipFailure;
    TunerBinding& b = ctx.node();
    TuneWorkingValues& work = ctx.work();
    TunerCapture& cap = ctx.capture();
    CaptureResults& r = cap.results();
    TunerMoves& moves = ctx.moves();
    PositionStepTest& stepTest = ctx.stepTest();
    const bool unidirectional = ctx.options().Unidirectional;
    const double now = ctx.clock().now();

    if (entry) {
        // Two step tests where the motor is, then the segments.
        moves.waitForIdle = false;
        moves.waitForSettled = false;
        m_homeSent = false;
        r.resonance.resonating = false;
        cap.waitForScope = false;
        cap.awaitTrigger = false;
        // The segment index is deliberately not reset here: strokeSetup zeroes it on a first pass,
        // and a resumed pass needs the old value. With the step turn set, the test started below
        // is followed by a second one before any segment moves.
        m_captureSetupNeeded = true;
        m_stepTurn = true;
        stepTest.restart();
        r.step.captureMs = std::max(r.step.captureMs, 250.0);
        skipFailure([&] { stepTest.PosnStepMove(ctx, 0.0, false, true); });
        return Progress::Running;
    }

    // A segment capture whose move start did not trigger it.
    if (now > m_forceTriggerTime && cap.awaitTrigger && cap.waitForScope) {
        skipFailure([&] { ctx.log().WriteLogLine(QStringLiteral("Forcing trigger")); });
        skipFailure([&] { need(b.dataAcq()).ForceTrigger(); });
        cap.awaitTrigger = false;
    }

    // The step test in progress; when it has finished, the next segment's capture is prepared.
    if (!stepTest.idle()) {
        skipFailure([&] { stepTest.PosnStepMove(ctx, 0.0, false, true); });
        if (stepTest.idle()) prepareSegmentCapture(ctx);
        return Progress::Running;
    }

    if (moves.waitForIdle) skipFailure([&] { motionWait(ctx, m_deadlineMs); });
    if (now * 1000.0 < m_deadlineMs && moves.waitForSettled) return Progress::Running;
    moves.waitForSettled = false;
    // Checked after the motion wait, so the phase does not leave while the motor may still be
    // moving. Resonance found by a step test or by a segment ends the traverse here, and dispatch
    // chooses what follows.
    if (m_homeSent || r.resonance.resonating) return Progress::Finished;
    // A level that cannot be read counts as low, so a failed reading does not hold up the
    // traverse.
    bool levelHigh = false;
    skipFailure([&] { levelHigh = moves.levelTooHigh(); });
    if (levelHigh) return Progress::Running;
    if (cap.waitForScope) {
        cap.expectCapture();
        return Progress::Running;
    }

    // The end of the traverse: out and back (one-way runs: out), then back to the start.
    bool finished = false;
    auto complete = [&] {
        ctx.log().comment() = QStringLiteral("Full stroke complete");
        skipFailure([&] { ctx.log().WriteLogLine(QStringLiteral("Transition")); });
        finished = true;
    };
    // With 3 segments the index runs 0, 1, 2, 3, turns, and runs 2, 1, 0. The direction is
    // assigned and not negated, so repeating this test before the next move does no harm.
    if (m_strokeSegment == m_strokeSegments) {
        if (unidirectional)
            complete();
        else
            m_strokeDir = -1;
    }
    // The direction test tells the return to 0 from the start, where the index is also 0 but the
    // direction is 1.
    if (!finished && m_strokeSegment == 0 && m_strokeDir == -1) complete();
    if (finished) {
        // The start position is the fallback, so if the command cannot be read no homing move is
        // sent.
        double posn = work.startPosn;
        skipFailure([&] {
            netlib::ValueObj& posnCmd = b.held(TuningParam::PosnCmd);
            posnCmd.Refresh();
            posn = valueOf(&posnCmd);
        });
        if (!(posn == work.startPosn || unidirectional)) {
            moves.waitForSettled = true;
            m_deadlineMs = now * 1000.0 + 500.0;
            skipFailure([&] { moves.moveTo(toLong(work.startPosn)); });
        }
        // Later ticks wait for any homing move to settle, then the check above reports the phase's
        // stroke as finished.
        m_homeSent = true;
        return Progress::Running;
    }

    // Steps and segments alternate. startSegmentMove sets the turn back only after it has sent a
    // move, so while the acquisition is unarmed the following ticks come back to the same segment.
    if (m_stepTurn) {
        skipFailure([&] { stepTest.SetupStepMove(ctx); });
        stepTest.restart();
        skipFailure([&] { stepTest.PosnStepMove(ctx, 0.0, false, true); });
        m_stepTurn = false;
    } else {
        startSegmentMove(ctx);
    }
    return Progress::Running;
}

} // namespace halvane
