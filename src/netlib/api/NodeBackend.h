#pragma once
// What a node object (PhysDriveObj, and its MotionObj) asks of the node behind it.
// A network backend creates one per node and hands it to the node object; the
// node keeps its parameters, states, motion and attached objects, and answers
// the calls below. The parameter side (access, vetted writes, re-reads, commits)
// is the ValueBackend every parameter of the node talks to.

#include "netlib/api/NetList.h"
#include "netlib/api/ValueBackend.h"

#include <QtCore/QString>
#include <cstdint>
#include <functional>

namespace netlib {

class ConfigFileBackend;
class DriveInfoObj;
class LockLevelObj;
class MonitorPortObj;
class MotionObj;
class NetAdapter;
class NodeReportSource;
class ScopeObj;
class StimGenObj;
class ValNumObj;
class ValueObj;

/// The fixed facts a node reports about itself.
struct NodeIdentity {
    QString className; ///< the node object's type name ("nodeZORBMotor")
    int nodeType = 0;  ///< 96 for the supported motor
    std::uint32_t firmware = 0;
    QString firmwareChip; ///< chip identifier of the running firmware
    QString firmwareText; ///< version text of firmware ("1.7.12")
    QString hardwareId;
    QString modelText;
    int modelClass = 0;
};

class NodeBackend : public ValueBackend {
public:
    ~NodeBackend() override = default;

    virtual NodeIdentity identity() const = 0;

    // Parameters (null for a number the node lacks).
    virtual ValueObj* param(int number) const = 0;
    virtual const NetList<ValueObj>& paramsByName() const = 0;

    // Identity and texts.
    /// Network number << 4 | position on the network.
    virtual int address() const = 0;
    virtual QString userId() const = 0;
    virtual void setUserId(const QString& id) = 0;
    virtual QString configFileName() const = 0;
    virtual void setConfigFileName(const QString& name) = 0;
    virtual bool configModified() const = 0;
    virtual DriveInfoObj* driveInfo() const = 0;
    /// The setup texts, line setup, text block and exception history of the node.
    virtual const NodeReportSource& reportSource() const = 0;
    /// Loading, saving and resetting the node's configuration; null when the node has no files.
    virtual ConfigFileBackend* configFiles() { return nullptr; }
    virtual LockLevelObj* lockLevel() const = 0;
    virtual int treeState() const = 0;
    virtual void setTreeState(int state) = 0;
    virtual bool updatingFirmware() const = 0;
    virtual void setUpdatingFirmware(bool on) = 0;
    virtual int baudRate() const = 0;
    virtual void setBaudRate(int baud) = 0;
    virtual bool channelSwitch() const = 0;
    virtual void setChannelSwitch(bool on) = 0;
    /// The node's COM port number (its network: ValueBackend::adapter).
    virtual int portNumber() const = 0;

    // Attached objects (null where the node has none) and lists.
    virtual MotionObj* motion() const = 0;
    virtual ScopeObj* scope() const = 0;
    virtual StimGenObj* stimGen() const = 0;
    virtual MonitorPortObj* monitorPort() const = 0;
    virtual const NetList<ValNumObj>& stimTypes() const = 0;
    virtual const NetList<ValNumObj>& monitorVariables() const = 0;
    virtual const NetList<ValNumObj>& monitorFilters() const = 0;
    virtual const NetList<ValNumObj>& vmtLevels() const = 0;

    // States.
    virtual bool reachable() const = 0;
    virtual int nodeState() const = 0;
    virtual bool enableReq() const = 0;
    virtual void setEnableReq(bool on) = 0;
    virtual bool isEnabled() const = 0;
    virtual bool isReady() const = 0;
    virtual bool alertPresent() const = 0;
    virtual void clearAlerts() = 0;
    virtual void clearShutdown() = 0;
    /// Restarts this node (network states 2 -> 5 -> 1 on the following ticks).
    virtual void requestReset() = 0;
    /// Restarts every node of the node's network; raises when the node is unreachable.
    virtual void resetAllNodes() = 0;
    /// Pushes the status registers from the present state (raising the driver events on changes).
    virtual void updateStatus() = 0;
    /// Asks the node to keep what it has committed over a power cycle: the non-volatile write of
    /// every committed value, the user ID and the firmware it runs, then their read-back. done is
    /// called once, from any thread, during this call or after it: with an empty text once the node
    /// keeps them, else with why it does not or cannot tell. By default a node cannot tell.
    using KeptAnswer = std::function<void(const QString& fault)>;
    virtual void keepCommitted(KeptAnswer done);
    /// The time the motor behind the node has run (ms, from any start): a real motor runs on the
    /// program's clock; a simulated one only for the servo samples computed for it, so it falls
    /// behind when the program does.
    virtual double motorTimeMs() const;

    // Raw text commands and the boot loader.
    /// Sends command as the node's raw text command and returns its reply; raises OutsideError
    /// (unknown command, no reply within timeoutMs of program time). Not available by default.
    virtual QString textCommand(const QString& command, int timeoutMs, int flag);
    /// The driver's way into the boot loader; false when the node cannot be switched.
    virtual bool startBootLoader() { return false; }
    /// Whether the node runs its boot loader (and no motor firmware) now.
    virtual bool inBootLoader() const { return false; }

    // Motion (positions in counts, velocities counts/s).
    virtual void nodeStop(int code) = 0;
    virtual void movePosn(double target, int mode) = 0;
    virtual void moveVelocity(double velocity) = 0;
    virtual void addToPosition(double delta) = 0;
    virtual double moveAccel() const = 0;
    virtual void setMoveAccel(double v) = 0;
    virtual double moveDecel() const = 0;
    virtual void setMoveDecel(double v) = 0;
    virtual double posnMoveVel() const = 0;
    virtual void setPosnMoveVel(double v) = 0;
    virtual double moveSetting3() const = 0;
    virtual void setMoveSetting3(double v) = 0;
    virtual bool moveDone() const = 0;
    virtual bool moveSettled() const = 0;
    virtual bool motionComplete() const = 0;

    /// The tuner's hand-over calls that answered ("TuneSync", "TuningDone"); no effect by default.
    virtual void tuningCall(const QString& which) { (void)which; }
    // Tuning sets.
    virtual void storeGains(int set) = 0;
    virtual void recallGains(int set) = 0;
    virtual bool gainSetStored(int set) const = 0;

    /// The node's own short tests (PhysDriveObj::StartKvTune, StartKpTune, StartStepResponse).
    enum class NodeTest { KvTune, KpTune, StepResponse };
    /// Starts one of the node's own tests and returns at once; raises OutsideError
    /// when the node cannot run it. Not available by default.
    virtual void startNodeTest(NodeTest test);
};

} // namespace netlib
