#pragma once
// A simulated node: its parameter table (the values live in the node's ValueObj
// objects; committed values are kept beside them), its enable and stop states,
// its status registers, its injected faults, and a motion model that moves the
// shaft. The PhysDriveObj the program sees is a view onto this object.

#include "netlib/api/NetList.h"
#include "netlib/api/ValueBackend.h"
#include "netlib/sim/Scenario.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QSet>
#include <memory>
#include <vector>

namespace netlib {
class DriveInfoObj;
class LockLevelObj;
class MonitorPortObj;
class MotionObj;
class PhysDriveObj;
class ScopeObj;
class StimGenObj;
class ValNumObj;
class ValueObj;
} // namespace netlib

namespace netlib::sim {

class SimHub;
class SimMotor;
class SimNodeModel;

class SimNode : public ValueBackend {
public:
    SimNode(SimHub* hub, const NodeSpec& setup);
    ~SimNode() override;

    PhysDriveObj* api() const { return m_api.get(); }
    SimHub* hub() const { return m_hub; }
    const NodeSpec& setup() const { return m_spec; }

    /// One thing the program asked of the node: a read (Refresh, Reread), an accepted
    /// write, a commit, a motion command or a change of the generator's run mode.
    struct LogEntry {
        enum Kind { Read, Write, Commit, Motion, Generator };
        Kind kind;
        int number = 0;   ///< parameter number (reads, writes, commits), the stop code or 0
        double value = 0; ///< value written or committed, the motion target, the run mode
        QString command;  ///< motion: "MovePosn", "MoveVelocity", "NodeStop", "AddToPosition"
    };
    /// The node's log since it was made or last cleared, in order.
    const QList<LogEntry>& log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    /// Entries of that kind (for one parameter number, or all when number is -1).
    int logCount(LogEntry::Kind kind, int number = -1) const;

    // Parameters.
    ValueObj* param(int number) const { return m_byNumber.value(number); }
    const NetList<ValueObj>& paramsByName() const { return m_byName; }
    double committed(int number) const { return m_committed.value(number); }

    // Identity and texts.
    int address() const; // network number << 4 | node position
    QString userId() const { return m_userId; }
    void setUserId(const QString& id);
    QString configFileName() const { return m_configFile; }
    void setConfigFileName(const QString& name) { m_configFile = name; }
    bool configModified() const { return m_configModified; }
    DriveInfoObj* driveInfo() const { return m_driveInfo.get(); }
    LockLevelObj* lockLevel() const { return m_lock.get(); }
    MotionObj* motion() const { return m_motion.get(); }
    MonitorPortObj* monitorPort() const { return m_monitor.get(); }
    /// The scope container and the generator of a node with a physical motor (null otherwise).
    ScopeObj* scope() const { return m_motor ? m_scope.get() : nullptr; }
    StimGenObj* stimGen() const { return m_motor ? m_stimGen.get() : nullptr; }
    /// The generator types the node offers.
    const NetList<ValNumObj>& stimTypes() const { return m_stimTypes; }
    const NetList<ValNumObj>& monitorVariables() const { return m_monitorVariables; }
    const NetList<ValNumObj>& monitorFilters() const { return m_monitorFilters; }
    const NetList<ValNumObj>& vmtLevels() const { return m_vmtLevels; }
    int treeState() const { return m_treeState; }
    void setTreeState(int s) { m_treeState = s; }
    bool updatingFirmware() const { return m_updatingFirmware; }
    void setUpdatingFirmware(bool on) { m_updatingFirmware = on; }
    int baudRate() const { return m_baud; }
    void setBaudRate(int b) { m_baud = b; }
    bool channelSwitch() const { return m_channelSwitch; }
    void setChannelSwitch(bool on) { m_channelSwitch = on; }

    // States.
    bool reachable() const;
    int nodeState() const;
    bool enableReq() const { return m_enableReq; }
    void setEnableReq(bool on);
    bool isEnabled() const { return m_enabled; }
    bool isReady() const;
    bool alertPresent() const;
    bool shutdownLatched() const;
    bool eStopped() const { return m_estop; }
    void clearAlerts();
    void clearShutdown();
    /// Asks the hub to reset this node (states 2 -> 5 -> 1).
    void requestReset();
    /// Hub side of a reset.
    void beginReset();
    void finishReset();
    /// The hub brings the node online or takes it off.
    void setOnline(bool online);

    // Motion.
    void nodeStop(int code);
    void movePosn(double target, int mode);
    void moveVelocity(double velocity);
    void addToPosition(double delta);
    double moveAccel() const { return m_moveAccel; }
    void setMoveAccel(double v);
    double moveDecel() const { return m_moveDecel; }
    void setMoveDecel(double v);
    double posnMoveVel() const { return m_posnMoveVel; }
    void setPosnMoveVel(double v);
    double moveSetting3() const { return m_moveSetting3; }
    void setMoveSetting3(double v);
    SimNodeModel& model() const { return *m_model; }
    /// The physical motor behind the node, or null (the kinematic stand-in).
    SimMotor* motor() const { return m_motor; }
    /// Replaces the motion model (the node keeps it).
    void setModel(std::unique_ptr<SimNodeModel> model);
    /// Runs the physical motor for ms of servo samples (the network's servo timer).
    void advanceServo(double ms);

    // Tuning sets.
    void storeGains(int set);
    void recallGains(int set);
    bool gainSetStored(int set) const { return m_gainSets.contains(set); }

    /// One network tick (dtMs since the last).
    void tick(double dtMs);
    /// Pushes the status registers from the present state; raises the driver events on changes.
    void updateStatus();

    // Test hooks (fault injection and outside conditions).
    void failRead(int number, std::int32_t code);
    void failWrite(int number, std::int32_t code);
    void clearFaults();
    void setCommLost(bool lost);
    void setPoweredOff(bool off);
    bool poweredOff() const { return m_poweredOff; }
    void setInputs(bool a, bool b);
    void setHardwareEnable(bool on);
    /// Turns the shaft of a disabled motor by counts (a hand on the shaft).
    void turnByHand(double counts);
    /// Latches the alert field of P175 with that name; false when there is none.
    bool latchAlert(const QString& fieldName);
    void setOptimizerSurvivesReset(bool on) { m_optimizerSurvivesReset = on; }
    /// Removes a parameter (the node then lacks it).
    void removeParam(int number);

    // ValueBackend.
    int accessLevel() const override;
    void checkWrite(const ValueObj& v, double newValue) override;
    void valueWritten(ValueObj& v, double oldValue) override;
    std::int32_t reread(ValueObj& v) override;
    void commit(ValueObj& v, double value) override;

    void throwIfUnreachable(const char* member) const;

private:
    void buildParams();
    void applyPlantParams();
    void bindMotor();
    void syncMotorEnable();
    void motorAlertsChanged(std::uint32_t alerts);
    void updateMotorStatus();
    void publishRequestFields();
    void applyUnits();
    void restoreCommitted();
    bool refuseMove(bool positional, double target);
    template <typename Move>
    void commandMotorMove(Move&& move);
    void setField(int number, const QString& field, std::uint64_t v);
    std::uint64_t fieldOf(int number, const QString& field) const;
    void setValue(int number, double v);
    std::pair<bool, bool> effectiveInputs() const;

    SimHub* m_hub;
    NodeSpec m_spec;
    std::unique_ptr<PhysDriveObj> m_api;
    std::unique_ptr<MotionObj> m_motion;
    std::unique_ptr<MonitorPortObj> m_monitor;
    std::unique_ptr<DriveInfoObj> m_driveInfo;
    std::unique_ptr<LockLevelObj> m_lock;
    std::unique_ptr<SimNodeModel> m_model;
    SimMotor* m_motor = nullptr; ///< the model's motor (owned by the model)
    std::unique_ptr<ScopeObj> m_scope;
    std::unique_ptr<StimGenObj> m_stimGen;
    NetList<ValNumObj> m_stimTypes;
    std::uint32_t m_motorAlerts = 0;
    std::vector<std::unique_ptr<ValueObj>> m_params;
    QHash<int, ValueObj*> m_byNumber;
    NetList<ValueObj> m_byName;
    QHash<int, double> m_committed;
    QHash<int, QString> m_committedText;
    std::vector<std::unique_ptr<ValNumObj>> m_listItems;
    NetList<ValNumObj> m_monitorVariables;
    NetList<ValNumObj> m_monitorFilters;
    NetList<ValNumObj> m_vmtLevels;
    QHash<int, QHash<int, double>> m_gainSets;

    QString m_userId;
    QString m_configFile;
    bool m_configModified = false;
    int m_treeState = 0;
    bool m_updatingFirmware = false;
    int m_baud = 115200;
    bool m_channelSwitch = false;

    bool m_online = false;
    bool m_resetting = false;
    bool m_enableReq = false;
    bool m_enabled = false;
    double m_enableDueMs = -1;
    double m_nowMs = 0;
    bool m_estop = false;
    bool m_commLost = false;
    bool m_poweredOff = false;
    bool m_inputA = false;
    bool m_inputB = false;
    bool m_hwEnable = false;
    bool m_optimizerSurvivesReset = false;
    bool m_inStatusUpdate = false;
    int m_lastState = -1;
    bool m_lastEnabled = false;
    double m_moveAccel = 1000000;
    double m_moveDecel = 1000000;
    double m_posnMoveVel = 100000;
    double m_moveSetting3 = 0;
    QHash<int, std::int32_t> m_readFaults;
    QHash<int, std::int32_t> m_writeFaults;
    QList<LogEntry> m_log;
};

} // namespace netlib::sim
