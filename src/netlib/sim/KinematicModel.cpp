/*
 * Moves a simulated shaft through time. The move and stop commands set a mode with its target,
 * speed limit and acceleration, and advanceMs then integrates velocity and position in that mode
 * until a move or ramp ends in Idle. A new move starts from the present velocity, so it can take
 * over a motion that is still running.
 */
#include "netlib/sim/KinematicModel.h"

#include <algorithm>
#include <cmath>

namespace netlib::sim {

void KinematicModel::setEnabled(bool on) {
    m_enabled = on;
    if (!on) {
        m_mode = Mode::Idle;
        m_vel = 0;
    }
}

void KinematicModel::movePosn(double target, double velocity, double accel) {
    m_target = target;
    // The floor of 1 lets a move with a zero speed or acceleration still finish, and keeps the
    // stopping distance in advanceMs from dividing by zero.
    m_vmax = std::max(1.0, std::fabs(velocity));
    m_acc = std::max(1.0, std::fabs(accel));
    m_mode = Mode::Position;
    m_idleMs = 0;
}

void KinematicModel::moveVelocity(double velocity, double accel) {
    m_targetVel = velocity;
    m_acc = std::max(1.0, std::fabs(accel));
    m_mode = Mode::Velocity;
    m_idleMs = 0;
}

void KinematicModel::stop(int code, double decel) {
    if (code == 16 || code == 64 || decel <= 0 || m_vel == 0) {
        m_vel = 0;
        m_mode = Mode::Idle;
        return;
    }
    m_targetVel = 0;
    m_acc = decel;
    m_mode = Mode::Ramp;
}

void KinematicModel::shiftPosition(double delta) {
    // The target moves along, so the distance left in a running move is unchanged.
    m_pos += delta;
    m_target += delta;
}

bool KinematicModel::motionComplete() const {
    if (m_mode == Mode::Velocity) return std::fabs(m_vel - m_targetVel) < 1e-9;
    return m_mode == Mode::Idle;
}

void KinematicModel::advanceMs(double ms) {
    if (!m_enabled) return;
    // Integrate in 1 ms steps: exact enough for a profile and cheap.
    double left = ms;
    while (left > 0) {
        // 2.5 ms runs as steps of 1, 1 and 0.5 ms; dt is in seconds.
        const double dt = std::min(1.0, left) / 1000.0;
        left -= 1.0;
        switch (m_mode) {
        case Mode::Idle:
            m_idleMs += dt * 1000.0;
            break;
        case Mode::Velocity:
        case Mode::Ramp: {
            const double dv = m_targetVel - m_vel;
            const double step = m_acc * dt;
            // The last step lands exactly on the target velocity, which the test against zero
            // below relies on.
            m_vel = std::fabs(dv) <= step ? m_targetVel : m_vel + std::copysign(step, dv);
            m_pos += m_vel * dt;
            if (m_mode == Mode::Ramp && m_vel == 0) m_mode = Mode::Idle;
            break;
        }
        case Mode::Position: {
            const double remaining = m_target - m_pos;
            const double dir = remaining >= 0 ? 1.0 : -1.0;
            // Velocity 1000 with acceleration 10000 gives 50, so braking begins once 50 or less
            // remain.
            const double stopDist = m_vel * m_vel / (2.0 * m_acc);
            double v = m_vel;
            if (v * dir < 0)
                v -= std::copysign(m_acc * dt, v); // moving away from the target: brake first
            else if (std::fabs(remaining) <= stopDist)
                v = dir * std::max(std::fabs(v) - m_acc * dt, m_acc * dt);
            else
                v = dir * std::min(std::fabs(v) + m_acc * dt, m_vmax);
            const double next = m_pos + v * dt;
            // Reaching, passing or coming within 0.5 of the target snaps to it, so no rounding
            // remainder is left.
            if ((m_target - next) * dir <= 0 || std::fabs(m_target - next) < 0.5) {
                m_pos = m_target;
                m_vel = 0;
                m_mode = Mode::Idle;
                m_idleMs = 0;
            } else {
                m_pos = next;
                m_vel = v;
            }
            break;
        }
        }
    }
}

} // namespace netlib::sim
