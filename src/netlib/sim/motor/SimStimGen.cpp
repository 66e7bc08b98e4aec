/*
 * Turns a chosen stimulus type, amplitude and period into commands for the simulated motor. A
 * start checks the type and the motor's readiness, copies the settings into run variables and
 * issues the first command; step() then advances the run's clock by one sample and sends what the
 * type needs at that moment. A run leaves through stop(), which may first ramp down, or through
 * abort(), and both end in finish(). The end notices go through the motor's post(), while errors
 * and the tracking setup call back directly, inside the start.
 */
#include "netlib/sim/motor/SimStimGen.h"

#include "netlib/sim/motor/SimMotor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace netlib::sim {

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kFollowAccel = 1e12; // velocity sine: the profile follows the generator at once
} // namespace

SimStimGen::SimStimGen(SimMotor& motor) : m_motor(motor) {
}

bool SimStimGen::isMoveType(int type) {
    return type == 5 || type == 6 || type == 7 || type == 9 || type == 10 || type == 11;
}

// A running move type is switched in place, so the next turn already follows the new type. In
// other cases a run under way keeps its own type and the selection counts from the next start.
void SimStimGen::selectType(int type) {
    if (type == m_type) return;
    m_type = type;
    if (running() && isMoveType(type) && isMoveType(m_runType) && m_runMode != RunStopping) {
        m_runType = type;
        setRunMode(type);
    }
    if (m_cb.modeChanged) m_cb.modeChanged();
}

// Rounds to the nearest type, so 2.6 selects 3. Values that are not finite are dropped before
// lround, which has no defined result for them, and a value such as 12 changes nothing.
void SimStimGen::setModeValue(double v) {
    if (!std::isfinite(v)) return;
    const int type = static_cast<int>(std::lround(v));
    if (isKnownType(type)) selectType(type);
}

// The mode itself changes at once and the callback is posted with its own copy, so a later change
// does not alter what is reported. Type 0 equals RunIdle, so a velocity square wave started from
// idle reports no change.
void SimStimGen::setRunMode(int mode) {
    if (mode == m_runMode) return;
    m_runMode = mode;
    m_motor.post([this, mode] {
        if (m_cb.runModeChanged) m_cb.runModeChanged(mode);
    });
}

bool SimStimGen::start() {
    // A step ends by itself after its period; the other types run until stopped.
    return startRun(m_type, m_amplitude, m_periodMs, m_type == 3 ? m_periodMs : 0.0);
}

bool SimStimGen::startTimed(int type, double amplitude, double periodMs, double durationMs) {
    return startRun(type, amplitude, periodMs, durationMs);
}

bool SimStimGen::startRun(int type, double amplitude, double periodMs, double timeoutMs) {
    const auto refuse = [this](const std::string& msg) {
        if (m_cb.errorMsg) m_cb.errorMsg(true, msg);
        return false;
    };
    if (!isKnownType(type) || type == 4) return refuse("This stimulus type cannot be started");
    switch (m_motor.stimReady()) {
    case SimMotor::MoveResult::Ok:
        break;
    case SimMotor::MoveResult::NotEnabled:
        return refuse("The motor is not enabled");
    case SimMotor::MoveResult::EStopped:
        return refuse("Motion is stopped; clear the stop first");
    default:
        return refuse("The motor is busy homing");
    }
    // The wave is not stopped in between: only its amplitude, period, timeout and clock are
    // replaced, so the run mode stays and no end notice goes out.
    if (running() && m_runType == 2 && type == 2 && m_runMode != RunStopping) {
        // a running torque square wave goes on with the new amplitude and period from a new period
        m_runAmplitude = amplitude;
        m_runPeriodMs = periodMs;
        m_timeoutS = timeoutMs > 0 ? timeoutMs / 1000.0 : 0.0;
        m_elapsedS = 0;
        startWave();
        if (m_cb.errorMsg) m_cb.errorMsg(false, "");
        return true;
    }
    if (running() && !isReversingType(m_runType)) return refuse("The stimulus is already running");
    // Only the reversing types 5 and 9 reach this test. Their next start is accepted as soon as
    // the motor reports the move done, even before step() has finished the run.
    if (running() && !m_motor.moveIsDone()) return refuse("The previous move has not finished");
    if (m_cb.errorMsg) m_cb.errorMsg(false, "");

    m_active = true;
    m_runType = type;
    m_runAmplitude = amplitude;
    m_runPeriodMs = periodMs;
    m_elapsedS = 0;
    m_timeoutS = timeoutMs > 0 ? timeoutMs / 1000.0 : 0.0;
    m_lastSign = 0;
    if (isMoveType(m_runType)) {
        m_runMode = RunTrackingSetup;
        if (m_cb.runModeChanged) m_cb.runModeChanged(RunTrackingSetup);
        bool handled = false;
        if (m_cb.trackingLimSetup) m_cb.trackingLimSetup(handled);
        m_runMode = RunIdle; // setRunMode below reports the running type
        // The sign is split off here because startMove() uses the absolute amplitude times the
        // direction: -200 becomes 200 counts times -1.
        m_moveDirection = amplitude < 0 ? -1 : 1;
        setRunMode(m_runType);
        startMove(m_moveDirection);
        return true;
    }
    setRunMode(m_runType);
    switch (m_runType) {
    case 0:
        m_motor.stimVelocity(m_runAmplitude, m_accLimit, true);
        // The first half period is already commanded above, so step() must see the sign as sent
        // and wait for the first reversal.
        m_lastSign = 1;
        break;
    case 1:
        m_motor.stimVelocity(0, kFollowAccel, true);
        break;
    case 2:
        startWave();
        m_lastSign = 1;
        break;
    case 3:
        m_motor.stimStep(m_runAmplitude);
        break;
    case 8:
        m_motor.m_pendingEvents |= SimAcquisition::EventMoveStart;
        break;
    default:
        break;
    }
    return true;
}

bool SimStimGen::startStimulus(int mode, double amplitude, long third) {
    selectType(mode);
    m_amplitude = amplitude;
    m_periodMs = static_cast<double>(third);
    return start();
}

// Half the period in seconds, with the period held at 0.25 ms or more: 100 ms gives 0.05 s per
// level and a first cycle of 0.1 s.
void SimStimGen::startWave() {
    const double half = std::max(m_runPeriodMs, 0.25) / 2000.0;
    m_waveCycleStartS = 0;
    m_waveFirstS = half;
    m_waveCycleEndS = 2 * half;
    m_motor.stimTorque(true, m_runAmplitude);
}

void SimStimGen::startMove(int direction) {
    m_moving = true;
    // The clock restarts with the move, so the repeating types measure their move period from the
    // start of the present move.
    m_elapsedS = 0;
    const double dist = std::abs(m_runAmplitude) * direction;
    if (m_motor.stimMove(dist, m_velLimit, m_accLimit) != SimMotor::MoveResult::Ok) finish(StopAborted);
}

void SimStimGen::step(double periodS) {
    if (!running()) return;
    m_elapsedS += periodS;
    if (m_runMode == RunStopping) {
        if (m_motor.m_profile.isDone()) finish(StopRequested);
        return;
    }
    if (m_timeoutS > 0 && m_elapsedS >= m_timeoutS) {
        // A timed run ends by itself: a step at once, the waves as a stop does.
        if (m_runType == 3)
            finish(StopFinished);
        else
            stop(StopFinished);
        return;
    }
    const double periodS2 = std::max(m_runPeriodMs, 0.25) / 1000.0;
    switch (m_runType) {
    case 0: {
        // Even half periods are positive and odd ones negative. With a period of 100 ms, 0.07 s
        // lies in half period 1 and gives -1, and 0.12 s in half period 2 gives +1.
        const int sign = (static_cast<long long>(std::floor(m_elapsedS / (periodS2 / 2))) % 2) == 0 ? 1 : -1;
        if (sign != m_lastSign) {
            m_lastSign = sign;
            m_motor.stimVelocity(sign * m_runAmplitude, m_accLimit, false);
        }
        break;
    }
    case 1:
        m_motor.stimVelocity(m_runAmplitude * std::sin(kTwoPi * m_elapsedS / periodS2), kFollowAccel, false);
        break;
    case 2: {
        if (m_elapsedS >= m_waveCycleEndS) {
            // a new cycle: the first level as long as the load asks, then half the period
            const double ended = m_waveCycleEndS - m_waveCycleStartS;
            // The new cycle begins where the old one was due to end, not at the present sample, so
            // sampling delays do not add up.
            m_waveCycleStartS = m_waveCycleEndS;
            const double ratio = std::clamp(m_motor.torqueHoldRatio(m_runAmplitude, ended), 0.1, 10.0);
            // With a 100 ms period and a ratio of 1.5 the first level lasts 75 ms and the cycle
            // 125 ms. The clamp keeps the first level between 5 and 500 ms here.
            m_waveFirstS = ratio * periodS2 / 2;
            m_waveCycleEndS = m_waveCycleStartS + m_waveFirstS + periodS2 / 2;
        }
        const bool first = m_elapsedS - m_waveCycleStartS < m_waveFirstS;
        m_motor.stimTorque(true, first ? m_runAmplitude : -m_runAmplitude);
        break;
    }
    case 8:
        m_motor.stimPositionOffset(m_runAmplitude * std::sin(kTwoPi * m_elapsedS / periodS2));
        break;
    case 5:
    case 9:
        // One move per start; the caller chooses each direction by the sign of the amplitude
        // (the panel's "<>" turns it before every start), so the amplitude stays as it was.
        if (m_motor.moveIsDone()) finish(StopFinished);
        break;
    default:
        // The turn waits for both conditions: a move longer than the move period is completed
        // first, and a shorter one rests until the period is over.
        if (isMoveType(m_runType) && m_motor.moveIsDone() && m_elapsedS >= m_movePeriodMs / 1000.0) {
            m_moveDirection = -m_moveDirection;
            startMove(m_moveDirection);
        }
        break;
    }
}

// A second call during the ramp is ignored, so profileStop is not posted again. Where a ramp is
// started, step() calls finish() once the profile is done.
void SimStimGen::stop(int how) {
    if (!running() || m_runMode == RunStopping) return;
    m_motor.post([this, how] {
        if (m_cb.profileStop) m_cb.profileStop(how);
    });
    switch (m_runType) {
    case 0:
    case 1:
        m_motor.m_profile.stopRamp(m_accLimit > 0 ? m_accLimit : m_motor.m_moveAccel);
        setRunMode(RunStopping);
        break;
    case 2:
        m_motor.stimTorque(false, 0);
        finish(how);
        break;
    case 8:
        m_motor.stimEnded();
        finish(how);
        break;
    default:
        if (isMoveType(m_runType) && !m_motor.moveIsDone()) {
            m_motor.m_profile.stopRamp(m_accLimit > 0 ? m_accLimit : m_motor.m_moveAccel);
            setRunMode(RunStopping);
        } else {
            finish(how);
        }
        break;
    }
}

// Unlike stop(), this also acts on a run that is already ramping down, and it starts no ramp of
// its own.
void SimStimGen::abort() {
    if (!running()) return;
    m_motor.post([this] {
        if (m_cb.profileStop) m_cb.profileStop(StopAborted);
    });
    if (m_runType == 2) m_motor.stimTorque(false, 0);
    if (m_runType == 8) m_motor.stimEnded();
    finish(StopAborted);
}

// The run is marked inactive before the notices are posted, and the change to RunIdle is posted
// ahead of stopped().
void SimStimGen::finish(int how) {
    if (m_runType == 0 || m_runType == 1) m_motor.m_velocityMove = false;
    m_moving = false;
    m_active = false;
    setRunMode(RunIdle);
    m_motor.post([this] {
        if (m_cb.stopped) m_cb.stopped();
    });
    (void)how;
}

} // namespace netlib::sim
