#pragma once
// A node (one motor) on a network. Its parameters are ValueObj objects, one per
// number for the node's life (Param(n) returns the same object every time; a
// missing number raises). The type name is the node's class ("nodeZORBMotor" for
// the supported motor, NodeType 96). The node also answers the serial-channel
// members (BaudRate, ChannelSwitch, ComPortNumber) so it can be handed to the
// flasher as its channel.

#include "netlib/api/NetList.h"
#include "netlib/api/NetObject.h"

#include <QtCore/QPointer>
#include <QtCore/QVector>
#include <cstdint>
#include <memory>
#include <vector>

namespace netlib {

class ConfigFileBackend;
class DataAcq;
class DriveInfoObj;
class LineSetupObj;
class LockLevelObj;
class MonitorPortObj;
class MotionObj;
class NetAdapter;
class NodeBackend;
class ScopeObj;
class SetupTextObj;
class StimGenObj;
class TextBlockObj;
class UserEdit;
class ValNumObj;
class ValueObj;
class PhysDriveObj : public NetObject {
    Q_OBJECT
public:
    /// Created by a network backend for one of its nodes (not owned).
    explicit PhysDriveObj(NodeBackend* node);
    ~PhysDriveObj() override;
    QString typeName() const override;

    // Parameters.
    bool ParamExists(int number) const;
    /// Raises OutsideError 0x80040200 for a missing number.
    ValueObj* Param(int number) const;
    ValueObj* Parameter(int number) const { return Param(number); }
    /// Parameter name -> ValueObj, in the order the node added them.
    const NetList<ValueObj>& ParamsByName() const;
    ValueObj* PositionParam() const;
    ValueObj* VelocityParam() const;
    /// Shifts the reported position by delta in the display units of PositionParam.
    void AdjustPosition(double delta);

    // Identity.
    int NodeType() const;
    int NodeNumber() const;
    QString UserID() const;
    /// Writes the node and raises DrvEvents::UserIDchanged on a change.
    void setUserID(const QString& id);
    std::uint32_t FirmwareVersion() const;
    /// The chip identifier of the running firmware ("DAL32BRX12").
    QString FirmwareVersionText() const;
    /// The firmware version text ("1.7.12").
    QString FirmwareRevision() const;
    QString FirmwareDetailText() const { return FirmwareRevision(); }
    QString VersionText() const { return FirmwareRevision(); }
    QString HardwareID() const;
    QString ModelText() const;
    DriveInfoObj* DriveInfo() const;
    QString ConfigFileName() const;
    void setConfigFileName(const QString& pathWithoutExtension);
    bool ConfigModified() const;

    // State.
    int NodeState() const;
    int DriveState() const { return NodeState(); }
    bool EnableReq() const;
    void setEnableReq(bool on);
    bool IsEnabled() const;
    bool IsReady() const;
    bool NodeReady() const { return IsReady(); }
    bool IsOnline() const;
    QString OnlineStateText() const;
    bool AlertPresent() const;
    void ClearNodeAlerts();
    void ClearShutdown();
    /// Restarts the node: committed values back, "Optimizer Running" cleared,
    /// network states 2 -> 5 -> 1 on the following ticks.
    void ResetNode();
    void ResetAllNodes();
    int TreeState() const;
    void setTreeState(int state);
    LockLevelObj* NodeLockLevel() const;
    /// The node's access mode, a key of its adapter's AccessModes: the modes are
    /// numbered by their levels, so a level outside them (8 factory) shows as itself.
    int NodeAccessMode() const;
    NetAdapter* Adapter() const;
    bool UpdatingFirmware() const;
    void setUpdatingFirmware(bool on);

    // Motion, generator, monitor port, scope (null where the node has none).
    MotionObj* Motion() const;
    ScopeObj* Scope() const;
    StimGenObj* StimGen() const;
    /// Generator types the node offers, or null.
    const NetList<ValNumObj>* StimTypeList() const;
    MonitorPortObj* MonitorPort(int port = 0) const;
    const NetList<ValNumObj>& MonitorVariables() const;
    const NetList<ValNumObj>& MonitorFilters() const;

    // Tuning sets and tuning hooks.
    void StoreGains(int set);
    void RecallGains(int set);
    bool GainSetStored(int set) const;
    void TuneSync();
    void TuningDone();
    void StartKvTune();
    void StartKpTune();
    void StartStepResponse();

    // Configuration files and texts.
    void LoadConfigFile(const QString& path, bool check);
    /// The user's load (File > Open): refused with nothing written (EditGuard::Refused) while the
    /// program's edit policy refuses a change of a setting the file changes (a procedure holds it).
    void LoadConfigFile(const QString& path, bool check, const UserEdit& user);
    /// Why the user's load of path would be refused now; empty when it would not be.
    QString LoadConfigRefusal(const QString& path);
    void SaveConfigFile(const QString& path, bool check);
    void ExportStateXML(const QString& path);
    void ResetConfig();
    /// Asks the motor to keep what it has committed over a power cycle (its non-volatile write and
    /// read-back: NodeBackend::keepCommitted) and waits for its answer, at most timeoutMs of real
    /// time, the event loop serving ticks and keys meanwhile (clicks and close boxes wait). Returns
    /// an empty text once the motor keeps it, else why not (no answer in time included). What
    /// relies on the motor's own memory, and not on a copy of the program's, waits for this.
    QString WaitCommittedKept(double timeoutMs);
    void TextCommand(const QString& command, int timeoutMs, int flag, QString& reply);

    // Serial channel.
    PhysDriveObj* Channel() { return this; }
    int BaudRate() const;
    void setBaudRate(int baud);
    bool ChannelSwitch() const;
    void setChannelSwitch(bool on);
    int ComPortNumber() const;

    // Report objects (null or empty where the node has none).
    SetupTextObj* SetupText() const;
    LineSetupObj* LineSetup() const;
    TextBlockObj* TextBlock() const;
    /// ErrorCodeObj and FieldObj entries, newest first; null when the node keeps none.
    const NetList<NetObject>* ExceptionHistory() const;
    QString HistoryHeading() const;
    const NetList<ValNumObj>& InputLimitChoices() const;
    int InputLimitChoice() const;
    /// The node as a motor node (its summary text).
    const PhysDriveObj* MotorNode() const { return this; }
    QString SummaryText() const;
    const NetList<ValNumObj>& VmtLevels() const;
    QVector<int> ResolutionList() const;
    /// Replaces "@*@" by the node's wording.
    QString ResolveText(const QString& text) const;
    bool ShowGroup11() const;
    QString ModeLineActionText() const;
    /// Puts the motor's default RMS limit into target.
    void LoadDefaultRMSLim(ValueObj* target, bool& ok) const;
    /// Raw access to some registers (supported motor only).
    double ParamValue(int number) const;
    void setParamValue(int number, double value);
    /// The user's write of parameter number (EditGuard).
    void setParamValue(int number, double value, const UserEdit& user);

    /// The time the motor has run (ms, from any start; see NodeBackend::motorTimeMs).
    double MotorTimeMs() const;
    /// The node behind this object.
    NodeBackend* backend() const { return m_node; }

private:
    /// The node backend's configuration files.
    ConfigFileBackend& configFiles() const;

    NodeBackend* m_node;
};

} // namespace netlib
