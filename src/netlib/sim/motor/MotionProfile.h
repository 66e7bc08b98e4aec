#pragma once
// The command generator of the simulated motor: trapezoid position moves,
// velocity moves and ramps to a stop, planned sample by sample, followed by a
// moving-average filter whose length is the jerk-limit smoothing time. The
// filter turns each trapezoid into a jerk-limited profile and delays the move
// by the smoothing time.

#include <algorithm>
#include <cmath>
#include <vector>

namespace netlib::sim {

class MotionProfile {
public:
    enum class Mode { Idle, Position, Velocity, Ramp };

    MotionProfile();

    /// Idle at position, smoothing flushed.
    void reset(double position);
    /// Length of the smoothing filter in samples (1 = none); takes effect when the profile is idle.
    void setSmoothingSamples(int samples);
    int smoothingSamples() const { return m_length; }

    /// Position move to target (counts) with the velocity limit (counts/s), acceleration and deceleration
    /// (counts/s^2).
    void startPosition(double target, double vel, double acc, double dec);
    /// Velocity move to vel (signed counts/s), changing speed at acc.
    void startVelocity(double vel, double acc);
    /// Ramps the velocity down to zero at dec and then idles.
    void stopRamp(double dec);
    /// Stops at once: the command holds the present (smoothed) position.
    void stopAbrupt();
    /// Shifts every stored position by delta (the position reference moved).
    void shift(double delta);

    /// Advances by one sample of periodS seconds.
    void step(double periodS);

    /// The smoothed position command (counts).
    double position() const { return m_sum / m_length; }
    double rawPosition() const { return m_pos; }
    double rawVelocity() const { return m_vel; }
    Mode mode() const { return m_mode; }
    double target() const { return m_target; }
    /// The raw profile has ended and the smoothing has caught up.
    bool isDone() const { return m_mode == Mode::Idle && m_settledSamples >= m_length; }
    /// A velocity move has reached its velocity.
    bool atSpeed() const { return m_mode == Mode::Velocity && m_vel == m_velTarget; }
    /// Direction of the present or last move: 1, -1 (0 before any move).
    int direction() const { return m_direction; }

private:
    void refill(double position);
    void push(double position);

    Mode m_mode = Mode::Idle;
    double m_pos = 0, m_vel = 0;
    double m_target = 0, m_velLimit = 0, m_acc = 0, m_dec = 0, m_velTarget = 0;
    int m_direction = 0;
    int m_length = 1, m_pendingLength = 1;
    std::vector<double> m_ring;
    int m_head = 0;
    double m_sum = 0;
    int m_settledSamples = 0;
    int m_sinceRefresh = 0;
};

// The servo sample calls these once per sample: defined here so they inline into it.

[[gnu::always_inline]] inline void MotionProfile::push(double position) {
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

[[gnu::always_inline]] inline void MotionProfile::step(double periodS) {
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
