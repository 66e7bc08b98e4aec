#include "netlib/sim/motor/MotionProfile.h"

#include <algorithm>
#include <cmath>

namespace netlib::sim {

MotionProfile::MotionProfile() {
    reset(0);
}

void MotionProfile::refill(double position) {
    m_length = std::max(1, m_pendingLength);
    m_ring.assign(static_cast<size_t>(m_length), position);
    m_head = 0;
    m_sum = position * m_length;
    m_settledSamples = m_length;
    m_sinceRefresh = 0;
}

void MotionProfile::push(double position) {
    m_sum += position - m_ring[static_cast<size_t>(m_head)];
    m_ring[static_cast<size_t>(m_head)] = position;
    if (++m_head == m_length) m_head = 0;
    // The running sum drifts by rounding; recompute it now and then.
    if (++m_sinceRefresh >= 4096) {
        m_sinceRefresh = 0;
        m_sum = 0;
        for (double v : m_ring)
            m_sum += v;
    }
}

void MotionProfile::reset(double position) {
    m_mode = Mode::Idle;
    m_pos = position;
    m_vel = 0;
    m_target = position;
    refill(position);
}

void MotionProfile::setSmoothingSamples(int samples) {
    m_pendingLength = std::max(1, samples);
    if (isDone() && m_pendingLength != m_length) refill(m_pos);
}

void MotionProfile::startPosition(double target, double vel, double acc, double dec) {
    if (m_mode == Mode::Idle && isDone() && m_pendingLength != m_length) refill(m_pos);
    m_mode = Mode::Position;
    m_target = target;
    m_velLimit = std::max(std::abs(vel), 1e-9);
    m_acc = std::max(std::abs(acc), 1e-9);
    m_dec = std::max(std::abs(dec), 1e-9);
    if (target != m_pos) m_direction = target > m_pos ? 1 : -1;
}

void MotionProfile::startVelocity(double vel, double acc) {
    if (m_mode == Mode::Idle && isDone() && m_pendingLength != m_length) refill(m_pos);
    m_mode = Mode::Velocity;
    m_velTarget = vel;
    m_acc = std::max(std::abs(acc), 1e-9);
    if (vel != 0) m_direction = vel > 0 ? 1 : -1;
}

void MotionProfile::stopRamp(double dec) {
    if (m_mode == Mode::Idle) return;
    m_mode = Mode::Ramp;
    m_dec = std::max(std::abs(dec), 1e-9);
}

void MotionProfile::stopAbrupt() {
    const double here = position();
    m_mode = Mode::Idle;
    m_pos = here;
    m_vel = 0;
    m_target = here;
    refill(here);
}

void MotionProfile::shift(double delta) {
    m_pos += delta;
    m_target += delta;
    for (double& v : m_ring)
        v += delta;
    m_sum += delta * m_length;
}

void MotionProfile::step(double periodS) {
    const double T = periodS;
    switch (m_mode) {
    case Mode::Idle:
        break;
    case Mode::Position: {
        const double d = m_target - m_pos;
        const int dir = d > 0 ? 1 : (d < 0 ? -1 : 0);
        double v = m_vel;
        if (dir == 0 || v * dir < 0) {
            // moving away from the target (or on it with speed): brake first
            const double dv = m_dec * T;
            v = std::abs(v) <= dv ? 0 : v - (v > 0 ? dv : -dv);
        } else {
            const double stopVel = std::sqrt(2.0 * m_dec * std::abs(d));
            double mag = std::abs(v);
            if (mag > m_velLimit)
                mag = std::max(m_velLimit, mag - m_dec * T);
            else
                mag = std::min(mag + m_acc * T, m_velLimit);
            mag = std::min(mag, stopVel);
            v = mag * dir;
        }
        if (dir != 0 && std::abs(d) <= std::abs(v) * T + 1e-9 && v * dir >= 0) {
            m_pos = m_target;
            m_vel = 0;
            m_mode = Mode::Idle;
            m_settledSamples = 0;
        } else if (dir == 0 && v == 0) {
            m_mode = Mode::Idle;
            m_settledSamples = 0;
        } else {
            m_vel = v;
            m_pos += v * T;
        }
        break;
    }
    case Mode::Velocity: {
        const double dv = m_acc * T;
        const double diff = m_velTarget - m_vel;
        m_vel = std::abs(diff) <= dv ? m_velTarget : m_vel + (diff > 0 ? dv : -dv);
        m_pos += m_vel * T;
        break;
    }
    case Mode::Ramp: {
        const double dv = m_dec * T;
        m_vel = std::abs(m_vel) <= dv ? 0 : m_vel - (m_vel > 0 ? dv : -dv);
        m_pos += m_vel * T;
        if (m_vel == 0) {
            m_mode = Mode::Idle;
            m_target = m_pos;
            m_settledSamples = 0;
        }
        break;
    }
    }
    push(m_pos);
    if (m_mode == Mode::Idle && m_settledSamples < m_length) ++m_settledSamples;
}

} // namespace netlib::sim
