#pragma once
// What a calibration window drives: a procedure bound to one node, started,
// aborted and advanced by one step per network tick, with its result and the
// reason it failed. AccEnhSetupUtils and ROSetupObj implement it.

#include <QtCore/QString>

namespace netlib {
class PhysDriveObj;
}

namespace halvane {

class MotorJournals;

class CalibrationProcedure {
public:
    virtual ~CalibrationProcedure() = default;

    /// Binds the node (null releases every reference to it).
    virtual void setNodeRef(netlib::PhysDriveObj* node) = 0;
    /// The program's journals of the motors' temporary changes (null: the procedure's own).
    virtual void setJournals(MotorJournals* journals) = 0;
    virtual void StartSetup() = 0;
    /// Ends a running procedure with the motor stopped; does nothing while idle.
    virtual void AbortSetup() = 0;
    /// One step; called on every TimerTick.
    virtual void Update() = 0;
    virtual bool Running() const = 0;
    /// 0 finished (also before any start), 1 failed, 2 running, 3 aborted.
    virtual long SetupResult() const = 0;
    virtual QString LastErrStr() const = 0;
    /// What the last finished run found, in words ("" when it has nothing to say).
    virtual QString ResultText() const { return {}; }
};

} // namespace halvane
