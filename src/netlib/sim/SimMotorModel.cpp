#include "netlib/sim/SimMotorModel.h"

#include <algorithm>
#include <cmath>

namespace netlib::sim {

namespace {

// Sample time of the engine is never below this (P14 is at most 100 kHz).
constexpr double kMinPeriodMs = 0.01;

} // namespace

SimMotorModel::SimMotorModel(const MotorPlant& plant) : m_motor(plant) {
}

bool SimMotorModel::isMeasuredParam(int number) {
    switch (number) {
    case 33:
    case 67:
    case 68:
    case 69:
    case 70:
    case 71:
    case 74:
    case 103:
    case 112:
    case 165:
    case 212:
    case 425:
    case 433:
    case 449:
        return true;
    default:
        return false;
    }
}

void SimMotorModel::paramWritten(int number, double value) {
    if (number == 103) {
        // Writing the peak RMS level restarts the peak from the present level.
        m_motor.resetRmsPeak();
        return;
    }
    if (isMeasuredParam(number) || !SimMotor::isEngineParam(number)) return;
    m_motor.setParam(number, value);
}

void SimMotorModel::movePosn(double target, double velocity, double accel) {
    m_motor.setPosnMoveVel(velocity);
    m_motor.setMoveAccel(accel);
    m_motor.movePosn(target, 0);
}

void SimMotorModel::moveVelocity(double velocity, double accel) {
    m_motor.setMoveAccel(accel);
    m_motor.moveVelocity(velocity);
}

void SimMotorModel::stop(int code, double) {
    m_motor.nodeStop(code);
}

void SimMotorModel::advanceMs(double ms) {
    if (!std::isfinite(ms) || ms <= 0) return;
    const double periodMs = std::max(kMinPeriodMs, m_motor.samplePeriodMs());
    const double total = ms + m_carryMs;
    const long long samples = static_cast<long long>(std::floor(total / periodMs + 1e-9));
    m_carryMs = std::max(0.0, total - static_cast<double>(samples) * periodMs);
    long long done = 0;
    // A handler error ends one run of the loop; the guard reports it and the samples go on.
    while (done < samples) {
        const auto run = [&] { m_motor.runSamples(done, samples); };
        if (m_guard)
            m_guard(run);
        else
            run();
    }
}

} // namespace netlib::sim
