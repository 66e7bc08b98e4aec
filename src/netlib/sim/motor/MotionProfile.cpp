/*
 * Starts, stops and shifts the raw motion profile, while step() in the header advances it and
 * feeds the smoothing ring. The ring, its sum and its length must change together, because
 * position() is simply sum over length. A new filter length therefore waits in m_pendingLength
 * until a refill.
 */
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
    // Counts as settled at once, since the whole ring already holds the position.
    m_settledSamples = m_length;
    m_sinceRefresh = 0;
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
    // At rest the ring holds m_pos throughout, so resizing it here does not make the command jump.
    // m_vel is kept, so a move started during another continues from the present speed.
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
    // Must be read before refill() overwrites the ring; the raw position may be ahead of it.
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
    // With four samples and a delta of 10 the sum grows by 40 and the average by 10.
    m_sum += delta * m_length;
}

} // namespace netlib::sim
