#pragma once
// What a simulated node asks of its motion model. The node owns one model; the
// default is KinematicModel (the shaft follows the commanded profile exactly); the
// physical motor model plugs in through this interface (SimNode::setModel).
// Positions are counts, velocities counts/s, accelerations counts/s², times ms.

namespace netlib::sim {

class SimMotor;

class SimNodeModel {
public:
    virtual ~SimNodeModel() = default;

    /// A node parameter took a new value (gains, limits, ramps...).
    virtual void paramWritten(int number, double value) = 0;
    virtual void setEnabled(bool on) = 0;
    /// A trapezoid move to target (absolute counts).
    virtual void movePosn(double target, double velocity, double accel) = 0;
    /// A velocity move at signed velocity until stopped.
    virtual void moveVelocity(double velocity, double accel) = 0;
    /// Stops motion: code 16 and 64 at once, others ramp at decel.
    virtual void stop(int code, double decel) = 0;
    /// Shifts the position reference (measured and commanded) by delta counts.
    virtual void shiftPosition(double delta) = 0;
    virtual void advanceMs(double ms) = 0;

    virtual double position() const = 0;
    virtual double commandedPosition() const = 0;
    virtual double velocity() const = 0;
    virtual double commandedVelocity() const = 0;
    virtual bool moveDone() const = 0;
    virtual bool moveSettled() const = 0;
    virtual bool motionComplete() const = 0;
    virtual double rmsLevel() const = 0;

    /// The physical motor behind the model, or null (the kinematic stand-in). A node with a
    /// motor lets it own enabling, stops, alerts, the generator and the data acquisition.
    virtual SimMotor* motor() { return nullptr; }
    /// A node reset: the model's own state goes back to its power-on state.
    virtual void reset() {}
};

} // namespace netlib::sim
