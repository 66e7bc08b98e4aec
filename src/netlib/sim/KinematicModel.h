/*
 * Holds the shaft's position, velocity and mode, which the commands set up and advanceMs changes
 * as simulated time passes. Commanded and actual values are read from the same fields, so there is
 * no following error, and parameter writes have no effect on the motion.
 */
#pragma once
// The default motion model of a simulated node: the shaft follows the commanded
// trapezoid or velocity profile exactly, without servo dynamics.

#include "netlib/sim/SimNodeModel.h"

namespace netlib::sim {

class KinematicModel : public SimNodeModel {
public:
    void paramWritten(int, double) override {}
    void setEnabled(bool on) override;
    void movePosn(double target, double velocity, double accel) override;
    void moveVelocity(double velocity, double accel) override;
    void stop(int code, double decel) override;
    void shiftPosition(double delta) override;
    void advanceMs(double ms) override;

    double position() const override { return m_pos; }
    double commandedPosition() const override { return m_pos; }
    double velocity() const override { return m_vel; }
    double commandedVelocity() const override { return m_vel; }
    bool moveDone() const override { return m_mode == Mode::Idle; }
    // Settled needs 20 ms of idle time after arrival, so it follows moveDone with a delay.
    bool moveSettled() const override { return m_mode == Mode::Idle && m_idleMs >= 20; }
    bool motionComplete() const override;
    double rmsLevel() const override { return 0; }

private:
    enum class Mode { Idle, Position, Velocity, Ramp };
    Mode m_mode = Mode::Idle;
    bool m_enabled = false;
    double m_pos = 0;
    double m_vel = 0;
    double m_target = 0;
    double m_vmax = 0;
    double m_acc = 1;
    double m_targetVel = 0;
    // Counts while enabled and Idle; each new move sets it back to zero.
    double m_idleMs = 0;
};

} // namespace netlib::sim
