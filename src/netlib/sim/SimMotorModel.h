#pragma once
// The motion model of a simulated supported motor: the physical engine
// (SimMotor) behind the node. Node parameter writes go into the engine; the
// engine runs whole servo samples as the node's servo timer advances it, and
// errors that escape an event handler during a sample go to the error sink
// (the node traces them) without stopping the samples that follow.

#include "netlib/sim/SimNodeModel.h"
#include "netlib/sim/motor/SimMotor.h"

#include <functional>

namespace netlib::sim {

class SimMotorModel : public SimNodeModel {
public:
    /// Runs fn and reports (does not rethrow) what escapes it.
    using Guard = std::function<void(const std::function<void()>& fn)>;

    explicit SimMotorModel(const MotorPlant& plant);

    void setGuard(Guard guard) { m_guard = std::move(guard); }
    /// True for the node parameters whose values the engine measures (they flow out, not in).
    static bool isMeasuredParam(int number);

    void paramWritten(int number, double value) override;
    void setEnabled(bool on) override { m_motor.setEnableRequest(on); }
    void movePosn(double target, double velocity, double accel) override;
    void moveVelocity(double velocity, double accel) override;
    void stop(int code, double decel) override;
    void shiftPosition(double delta) override { m_motor.addToPosition(delta); }
    void advanceMs(double ms) override;

    double position() const override { return m_motor.position(); }
    double commandedPosition() const override { return m_motor.commandPosition(); }
    double velocity() const override { return m_motor.velocity(); }
    double commandedVelocity() const override { return m_motor.commandVelocity(); }
    bool moveDone() const override { return m_motor.moveIsDone(); }
    bool moveSettled() const override { return m_motor.moveIsSettled(); }
    bool motionComplete() const override { return m_motor.motionComplete(); }
    double rmsLevel() const override { return m_motor.rmsLevel(); }

    SimMotor* motor() override { return &m_motor; }
    void reset() override { m_motor.reset(); }

private:
    SimMotor m_motor;
    Guard m_guard;
    double m_carryMs = 0;
};

} // namespace netlib::sim
