/*
 * Steps the motor by a small distance and measures its answer, one short piece per tick.
 * PosnStepMove() hands each call to advance(), which falls through its stages (start, step,
 * analysis, way back, settle wait) and returns wherever it must wait; the pending flags tell the
 * next call where to go on. commandStep() starts the stimulus in both directions, and waitForScope
 * holds the later stages until the buffer is in. A set-up method must run first, since it fills
 * the step size, sweep and range that a test reads. StepResonTest() drives the same stages, while
 * PerformResonMove() only starts a stimulus and returns.
 */
#include "halvane/tuner/PositionStepTest.h"

#include "halvane/tuner/PhaseContext.h"
#include "halvane/analysis/SampleStats.h"
#include "halvane/journal/MotorJournal.h"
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
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvane {

namespace {

double valueOf(const netlib::ValueObj* v) {
    return v->Value()->DblValue();
}

double stroke(const PhaseContext& ctx, TunerSetting which) {
    return valueOf(&need(ctx.settings().object(which)));
}

/// The velocity limit of the step moves (read back from the node) and the acceleration from it.
void setStepMoveLimits(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    netlib::MotionObj& motion = b.heldMotion();
    const double cpr = valueOf(b.nodeParam(TuningParam::CountsPerRev));
    motion.setMoveSetting2(
        std::min(cpr * 8.0 * b.posnScale(), valueOf(b.nodeParam(TuningParam::VelMax)) * 0.75));
    motion.setMoveAccel(motion.MoveSetting2() * 5.0);
}

/// The searches tune the plain linear loop: no fine tuning, no gain tracking, no non-linear gains.
void linearSearchGains(TunerBinding& b) {
    b.heldField(TunerField::EnableFineTuning).setFieldVal(0);
    b.heldField(TunerField::PosnGainTrack).setFieldVal(0);
    b.heldField(TunerField::DisableNonLinearGains).setFieldVal(1);
    b.held(TuningParam::FineTune).Value()->setDblValue(19.0);
}

} // namespace

std::int32_t PositionStepTest::stepCounts(double strokeMin, double strokeMax, double countsPerRev) {
    // A travel of 3000 counts at 8000 counts per revolution: a third is 1000, thirty degrees are
    // 666.7, so the step is 667 counts.
    const double step = std::nearbyint(std::min((strokeMax - strokeMin) / 3.0, countsPerRev * 30.0 / 360.0));
    // Written as a negated range check so that a NaN step fails it too; converting a value outside
    // 32 bits would be undefined behaviour.
    if (!(step >= std::numeric_limits<std::int32_t>::min() &&
          step <= std::numeric_limits<std::int32_t>::max()))
        throw netlib::OutsideError(6, QStringLiteral("toolAutoTune"), QStringLiteral("Overflow"));
    return static_cast<std::int32_t>(step);
}

void PositionStepTest::commandStep(PhaseContext& ctx, std::int32_t amplitude, bool resonCheck) {
    TunerCapture& cap = ctx.capture();
    CaptureResults& r = cap.results();
    // The flags go up before the stimulus starts: waitForScope keeps advance() from analysing the
    // samples too early, and exactly one of the quick analysis and the resonance check is asked
    // for.
    m_analysisPending = !resonCheck;
    r.analyzeStep = !resonCheck;
    r.resonCheckPending = resonCheck;
    cap.waitForScope = true;
    r.stopStimAfterCapture = true;
    netlib::ValueObj& level = ctx.node().held(TuningParam::RMSLvl);
    m_startRmsLevel = valueOf(&level);
    need(need(ctx.drive()).StimGen()).StartStimulus(3, amplitude, 9000);
    m_captureSetupNeeded = true;
    cap.expectCapture();
}

Progress PositionStepTest::PosnStepMove(PhaseContext& ctx, double trigLocation, bool captureReturn,
                                        bool resonCheck) {
    advance(ctx, trigLocation, captureReturn, resonCheck);
    return m_complete ? Progress::Finished : Progress::Running;
}

bool PositionStepTest::beginTest() {
    if (!m_complete) return false;
    m_complete = false;
    return true;
}

void PositionStepTest::advance(PhaseContext& ctx, double trigLocation, bool captureReturn, bool resonCheck) {
    TunerBinding& b = ctx.node();
    netlib::PhysDriveObj& node = need(b.node());
    netlib::DataAcq& acq = need(b.dataAcq());
    netlib::MotionObj& motion = b.heldMotion();
    TunerCapture& cap = ctx.capture();
    CaptureResults& r = cap.results();
    TuneWorkingValues& work = ctx.work();
    TunerMoves& moves = ctx.moves();
    TunerWatchdog& watchdog = ctx.watchdog();
    const bool unidirectional = ctx.options().Unidirectional;
    auto nowMs = [&] { return ctx.clock().now() * 1000.0; };

    // Start of a test, and the monitor output it needs.
    if (m_complete) {
        ++work.stepTests;
        m_returnPending = !unidirectional;
        m_complete = false;
        m_stepPending = true;
        m_moveWaitPending = false;
        m_captureSetupNeeded = true;
        netlib::ValueObj& posn = b.held(TuningParam::PosnCmd);
        posn.Refresh();
        m_testPosn = static_cast<std::int32_t>(std::nearbyint(valueOf(&posn)));
        // Set again for each test, because setResonMoveLimits() writes the same two motion
        // settings.
        setStepMoveLimits(ctx);
        cap.SetCaptureSweep(r.step.captureMs, trigLocation == 0.0);
        // The step is held back for the part of the sweep before the trigger: a time base of 50 ms
        // and a location of 0.1 give 50 ms, a location of 0 gives no wait.
        m_deadlineMs = acq.TimeBaseMs() * 10.0 * trigLocation + nowMs();
        netlib::MonitorPortObj& port = need(node.MonitorPort(0));
        const double variable = valueOf(port.VariableValue());
        const double gain = valueOf(port.GainValue());
        if (resonCheck) {
            setScopeSampling(ctx, 1);
            if (variable != 7 || gain != 100) {
                cap.SetMonitorPort(7, 100.0, 0.0);
                // m_complete is already false, so the next call skips this block and goes on with
                // the step; the capture is not set up in the tick that changed the monitor.
                return;
            }
        } else {
            // With the factor 4/3 from SetupStepMove() a step of 600 counts gives a range of 800;
            // abs() because the sign of the step size only carries the direction.
            const double range = std::abs(work.stepSize) * r.step.scopeRangeFactor;
            if (variable != 27 || gain != range) {
                cap.SetMonitorPort(27, range, 0.0);
                return;
            }
        }
    }

    // The step.
    if (m_stepPending) {
        if (m_captureSetupNeeded) {
            cap.SetupScopeCapture(work.stepSize > 0 ? 0 : 1, trigLocation, 3);
            m_captureSetupNeeded = false;
        }
        if (nowMs() < m_deadlineMs) return;
        if (!acq.IsArmed()) {
            cap.expectArmed();
            return;
        }
        watchdog.satisfied(TunerWatchdog::Wait::Arming);
        // m_stepPending is still true here, so a level that is too high only delays the step; the
        // next call comes back to the armed check.
        if (moves.levelTooHigh()) return;
        m_stepPending = false;
        commandStep(ctx, work.stepSize, resonCheck);
    }
    if (cap.waitForScope) return;

    // The quick analysis of the captured step.
    if (m_analysisPending) {
        // The peak-to-peak swing as a fraction of the step: a swing of 150 on a step of 600 gives
        // 0.25. Sample 0 is left out.
        r.motion = SampleStats::PeakToPeakSample(
                       r.samples, 1, static_cast<std::int32_t>(r.samples.size()) - 1, r.monitor.gain) /
                   std::abs(work.stepSize);
        ctx.log().WriteLogLine(QStringLiteral("Posn Step"));
        m_analysisPending = false;
        netlib::ValueObj& level = b.held(TuningParam::RMSLvl);
        level.Refresh();
        // Averages the former estimate with the rise during this step, but not below 0: a former
        // 10 and a rise from 20 to 26 give (26 + 10 - 20) / 2 = 8.
        moves.stepRmsLevel = std::max(0.0, (valueOf(&level) + moves.stepRmsLevel - m_startRmsLevel) / 2.0);
    }

    // The way back: a captured return step, or a move.
    if (m_returnPending) {
        // The analysis flag is already down, so waiting here does not log or average the step
        // twice.
        if (moves.levelTooHigh()) return;
        if (captureReturn) {
            if (m_captureSetupNeeded) {
                cap.SetupScopeCapture(work.stepSize < 0 ? 0 : 1, trigLocation, 3);
                m_captureSetupNeeded = false;
            }
            if (!acq.IsArmed()) {
                cap.expectArmed();
                return;
            }
            watchdog.satisfied(TunerWatchdog::Wait::Arming);
            // The return step is measured into the same result fields, so the first step's times
            // are set aside for the comparison at the end.
            m_savedRefCrossTime = r.step.refCrossTime;
            m_savedSettlingTime = r.step.settlingTime;
            m_returnPending = false;
            commandStep(ctx, -work.stepSize, false);
            // Nothing is left to wait for once the return capture is in, so the settle wait below
            // passes at once.
            m_deadlineMs = nowMs();
            return;
        }
        const double planned =
            SampleStats::MoveTime(work.stepSize, motion.MoveSetting2(), motion.MoveAccel());
        motion.MovePosn(-work.stepSize, 1);
        watchdog.expect(TunerWatchdog::Wait::Move, 2.0 * planned + TunerWatchdog::kMarginSec);
        m_returnPending = false;
        m_moveWaitPending = true;
        m_deadlineMs = nowMs() + 500.0 + 0.5 * r.step.settlingTime;
    }

    // The settle wait.
    if (m_moveWaitPending) {
        if (motion.MoveIsDone()) {
            m_moveWaitPending = false;
            watchdog.satisfied(TunerWatchdog::Wait::Move);
        } else {
            // The deadline moves along while the motor does, so the wait counts from the end of
            // the move.
            m_deadlineMs = nowMs() + 500.0 + 0.5 * r.step.settlingTime;
        }
    }
    // A settled motor ends the wait early; one that does not settle is let through when the
    // deadline passes.
    if (motion.MoveIsSettled()) m_deadlineMs = nowMs();
    if (nowMs() < m_deadlineMs) return;
    // One-way runs get here in the tick that analyses the capture, as no way back has set a new
    // deadline.
    if (unidirectional) node.TuneSync();
    if (captureReturn && !unidirectional) {
        // The slower direction counts: 40 ms out and 55 ms back are judged as 55 ms.
        r.step.refCrossTime = SampleStats::Max(m_savedRefCrossTime, r.step.refCrossTime);
        r.step.settlingTime = SampleStats::Max(m_savedSettlingTime, r.step.settlingTime);
    }
    m_complete = true;
    setScopeSampling(ctx, 0);
}

void PositionStepTest::SetupStepMove(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    TuneWorkingValues& work = ctx.work();
    TunerOptions& options = ctx.options();
    const double strokeMin = stroke(ctx, TunerSetting::StrokeMin);
    const double strokeMax = stroke(ctx, TunerSetting::StrokeMax);
    work.stepSize = stepCounts(strokeMin, strokeMax, valueOf(b.nodeParam(TuningParam::CountsPerRev)));
    // Two-way runs overwrite StepDirPositive: in a travel of 0 to 3000 a motor at 1000 steps up,
    // since the middle is 1500. One-way runs keep the direction they were given.
    if (!options.Unidirectional) {
        netlib::ValueObj& posn = b.held(TuningParam::PosnCmd);
        posn.Refresh();
        options.StepDirPositive = (strokeMin + strokeMax) / 2.0 > valueOf(&posn);
    }
    // From here on the sign carries the direction; the trigger choice and the way back are derived
    // from it.
    if (!options.StepDirPositive) work.stepSize = -work.stepSize;
    ctx.capture().results().step.scopeRangeFactor = 4.0 / 3.0;
    setStepMoveLimits(ctx);
    const QString vmt = QStringLiteral("Auto Selected Vmt");
    if (netlib::FieldObj* f = b.held(TuningParam::AppCfg).Field(vmt)) f->setFieldVal(2);
    b.held(TuningParam::Sculpt).Value()->setDblValue(4.0);
    m_complete = true;
}

void PositionStepTest::KvKpStepSetup(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    TuneWorkingValues& work = ctx.work();
    auto set = [&](int n, double v) { b.held(n).Value()->setDblValue(v); };
    linearSearchGains(b);
    work.os2Floor = 0;
    work.baseRefCrossTime = -1.0;
    work.kvCeiling = 2000.0;
    if (!work.kvKpRetune) {
        set(TuningParam::Kv, 10000.0);
        set(TuningParam::KpOut, 5000.0);
        work.kvAtMax = false;
    }
    // The zero set, the integrator and Knv are off while Kv and Kp are searched.
    for (const int n : {TuningParam::Kp0, TuningParam::KiOut, TuningParam::Ki0, TuningParam::Knv})
        ctx.journal().holdAndWrite(b.held(n), 0);
    work.kpStepFactor = 0.1;
    work.kvDetuneFactor = 0.2;
    ctx.capture().results().step.captureMs = 500.0;
    SetupStepMove(ctx);
}

void PositionStepTest::KiKnvStepSetup(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    TuneWorkingValues& work = ctx.work();
    work.os2Floor = 0;
    linearSearchGains(b);
    // Kp-out runs at Kp0 while the zero set's integrator is searched.
    ctx.journal().holdAndWrite(b.held(TuningParam::KpOut), valueOf(&b.held(TuningParam::Kp0)));
    // Ki0 is not written, unlike in KvKpStepSetup(), as this search works on it.
    ctx.journal().holdAndWrite(b.held(TuningParam::KiOut), 0);
    ctx.journal().holdAndWrite(b.held(TuningParam::Knv), 0);
    ctx.capture().results().step.captureMs = 500.0;
    SetupStepMove(ctx);
}

ResonProgress PositionStepTest::StepResonTest(PhaseContext& ctx) {
    ResonanceResult& reson = ctx.capture().results().resonance;
    if (m_resonMoveComplete) {
        m_resonMoveComplete = false;
        // Cleared first, so that only the captures of this test can report a resonance.
        reson.resonating = false;
        m_complete = true;
        netlib::skipFailure([&] { PosnStepMove(ctx, 0.0, false, true); });
        return ResonProgress::Running;
    }
    if (!m_complete) {
        netlib::skipFailure([&] { PosnStepMove(ctx, 0.0, false, true); });
        if (!m_complete) return ResonProgress::Running;
    }
    m_resonMoveComplete = true;
    if (!reson.resonating) return ResonProgress::Finished;
    ctx.log().comment() = QStringLiteral("Step resonance detected");
    netlib::skipFailure([&] { ctx.log().WriteLogLine(QStringLiteral("Transition")); });
    return ResonProgress::EndsSearch;
}

bool PositionStepTest::beginResonMove() {
    if (!m_resonMoveComplete) return false;
    m_resonMoveComplete = false;
    return true;
}

void PositionStepTest::PerformResonMove(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    netlib::PhysDriveObj& node = need(b.node());
    netlib::MotionObj& motion = b.heldMotion();
    TuneWorkingValues& work = ctx.work();
    TunerCapture& cap = ctx.capture();
    setScopeSampling(ctx, 1);
    work.stepSize = stepCounts(stroke(ctx, TunerSetting::StrokeMin), stroke(ctx, TunerSetting::StrokeMax),
                               valueOf(b.nodeParam(TuningParam::CountsPerRev)));
    if (!ctx.options().StepDirPositive) work.stepSize = -work.stepSize;
    cap.SetMonitorPort(7, 25.0, 0.0);
    cap.SetCaptureSweep(255.0, true);
    b.held(TuningParam::Sculpt).Value()->setDblValue(4.0);
    // Comes after the step size, which the velocity is worked out from, and after
    // SetCaptureSweep(), as the limits depend on the time base. The stimulus then takes both
    // limits from the motion settings written here.
    setResonMoveLimits(ctx);
    cap.SetupScopeCapture(2, 0.0, 2);
    ctx.options().ForceFFT = true;
    netlib::StimGenObj& stim = need(node.StimGen());
    stim.setStimMode(10);
    stim.StimAccLimit()->Value()->setDblValue(motion.MoveAccel());
    stim.StimVelLimit()->Value()->setDblValue(motion.MoveSetting2());
    stim.StimValue1()->Value()->setDblValue(work.stepSize);
    stim.StimMovePeriod()->Value()->setDblValue(1000.0);
    stim.StimStart();
}

void PositionStepTest::setScopeSampling(PhaseContext& ctx, int value) {
    if (netlib::FieldObj* f = ctx.node().field(TunerField::ScopeSampling)) {
        // Switching off needs no scopeSamplingOk, so the end of a test writes 0 wherever the field
        // exists.
        if (value == 0 || ctx.work().scopeSamplingOk) f->setFieldVal(value);
    }
}

void PositionStepTest::setResonMoveLimits(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    netlib::MotionObj& motion = b.heldMotion();
    const double tb = need(b.dataAcq()).TimeBaseMs();
    // 540 counts at a posnScale() of 1, a time base of 25 ms and a SculptTime of 10 ms: 540 / (250
    // - 10) * 1000 / 0.9 = 2500, and the acceleration is then 2500 / 25 * 1000 = 100000. The sweep
    // has to be longer than SculptTime, or the divisor is not positive.
    double vel = std::abs(ctx.work().stepSize) * b.posnScale() /
                 (tb * 10.0 - valueOf(b.nodeParam(TuningParam::SculptTime))) * 1000.0 / 0.9;
    vel = std::min(vel, valueOf(b.nodeParam(TuningParam::VelMax)) * 0.75);
    motion.setMoveSetting2(vel);
    motion.setMoveAccel(motion.MoveSetting2() / tb * 1000.0);
}

} // namespace halvane
