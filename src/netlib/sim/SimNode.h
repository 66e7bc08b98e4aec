#pragma once
// A simulated node: its parameter table (the values live in the node's ValueObj
// objects; committed values are kept beside them), its enable and stop states,
// its status registers, its injected faults, and a motion model that moves the
// shaft. The PhysDriveObj the program sees is a view onto this object.

#include "netlib/api/ConfigFileBackend.h"
#include "netlib/api/NetList.h"
#include "netlib/api/NodeBackend.h"
#include "netlib/sim/Scenario.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QSet>
#include <array>
#include <deque>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace netlib {
class DriveInfoObj;
class FieldObj;
class LockLevelObj;
class MonitorPortObj;
class MotionObj;
class NetAdapter;
class NodeReportSource;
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

class SimNode : public NodeBackend, public ConfigFileBackend {
public:
    SimNode(SimHub* hub, const NodeSpec& setup);
    ~SimNode() override;

    PhysDriveObj* api() const { return m_api.get(); }
    SimHub* hub() const { return m_hub; }
    const NodeSpec& setup() const { return m_spec; }
    NodeIdentity identity() const override;
    NetAdapter* adapter() const override;
    int portNumber() const override;

    /// One thing the program asked of the node: a read (Refresh, Reread), an accepted
    /// write, a commit, a motion command, a change of the generator's run mode, a raw
    /// text command (also when unanswered), a boot-loader start by the driver or one of
    /// the tuner's hand-over calls that the node answered.
    struct LogEntry {
        enum Kind { Read, Write, Commit, Motion, Generator, Text, Boot, Tuning };
        Kind kind;
        int number = 0;   ///< parameter number (reads, writes, commits), the stop code or 0
        double value = 0; ///< value written or committed, the motion target, the run mode; text: time-out
        QString command;  ///< motion: "MovePosn", "MoveVelocity", "NodeStop", "AddToPosition",
                          ///< "MoveAccel", "PosnMoveVel" (value: the setting written); text: the
                          ///< command as sent; boot: "netStartBootLoader"; tuning: "TuneSync",
                          ///< "TuningDone"
    };
    /// The node's log, in order, for the tests' checks. It grows with every read and write while it
    /// is kept: kept in blocks, so an entry added never moves the ones before (a list that grows by
    /// moving all of them stalled the network's tick for milliseconds once it was long). The
    /// program keeps none (NetLib::setNodeLogsKept(false)): nothing of it reads the log, and kept
    /// it grew by about half a megabyte with every tuning run.
    class Log {
    public:
        void append(const LogEntry& e) {
            if (kept()) m_entries.push_back(e);
        }
        /// Whether the logs keep what is appended (NetLib::nodeLogsKept).
        static bool kept();
        void clear() { m_entries.clear(); }
        qsizetype size() const { return static_cast<qsizetype>(m_entries.size()); }
        bool isEmpty() const { return m_entries.empty(); }
        const LogEntry& operator[](qsizetype i) const { return m_entries[static_cast<std::size_t>(i)]; }
        const LogEntry& last() const { return m_entries.back(); }
        const LogEntry& constLast() const { return m_entries.back(); }
        auto begin() const { return m_entries.cbegin(); }
        auto end() const { return m_entries.cend(); }
        /// A copy as a list.
        operator QList<LogEntry>() const { return QList<LogEntry>(m_entries.begin(), m_entries.end()); }

    private:
        std::deque<LogEntry> m_entries;
    };
    /// The raw text commands the node received, in order.
    QStringList textCommands() const;
    /// The node's log since it was made or last cleared, in order.
    const Log& log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    /// Entries of that kind (for one parameter number, or all when number is -1).
    int logCount(LogEntry::Kind kind, int number = -1) const;

    // Parameters.
    ValueObj* param(int number) const override { return m_byNumber.value(number); }
    const NetList<ValueObj>& paramsByName() const override { return m_byName; }
    double committed(int number) const { return m_committed.value(number); }
    /// The values the node keeps over a reset or a power cycle (numbers and texts).
    const QHash<int, double>& committedValues() const { return m_committed; }
    const QHash<int, QString>& committedTexts() const { return m_committedText; }
    /// Changes whenever what the node keeps over a power cycle may have changed (a committed
    /// value or text, the user ID, a parameter removed, the firmware the boot loader wrote or
    /// erased); never the same for two nodes.
    std::uint64_t keptRevision() const { return m_keptRevision; }
    /// Takes committed values and a user ID kept from an earlier run (as a real motor
    /// keeps them over power off) and puts them into the node's parameters.
    void restoreKeptState(const QHash<int, double>& values, const QHash<int, QString>& texts,
                          const QString& userId);

    // Identity and texts.
    int address() const override; // network number << 4 | node position
    QString userId() const override { return m_userId; }
    void setUserId(const QString& id) override;
    QString configFileName() const override { return m_configFile; }
    void setConfigFileName(const QString& name) override { setConfigState(name, m_configModified); }
    bool configModified() const override { return m_configModified; }
    /// After a load or save: the file (without extension), not modified.
    void setConfigSaved(const QString& nameWithoutExtension);
    /// Puts back the file name, the modified flag and the change counter (P58).
    void restoreFileState(const QString& name, bool modified, double changeCounter);
    /// A configuration write of the library itself (motor files, factory reset):
    /// not held back by the access level; the node's own refusals (not reachable,
    /// injected faults) apply unless check is false.
    void writeFromFile(ValueObj& v, double value, const QString& text, bool isText, bool check = true);

    // ConfigFileBackend (the formats: MotorFile.h).
    ConfigFileBackend* configFiles() override { return this; }
    void loadConfigFile(const QString& path, bool check, const UserEdit* user) override;
    QString loadRefusal(const QString& path) override;
    QString resetRefusal() override;
    void saveConfigFile(const QString& path, bool check) override;
    void resetConfig() override;
    DriveInfoObj* driveInfo() const override { return m_driveInfo.get(); }
    /// The setup texts, line setup, text block and history the report reads.
    const NodeReportSource& reportSource() const override;
    LockLevelObj* lockLevel() const override { return m_lock.get(); }
    MotionObj* motion() const override { return m_motion.get(); }
    MonitorPortObj* monitorPort() const override { return m_monitor.get(); }
    /// The scope container and the generator of a node with a physical motor (null otherwise).
    ScopeObj* scope() const override { return m_motor ? m_scope.get() : nullptr; }
    StimGenObj* stimGen() const override { return m_motor ? m_stimGen.get() : nullptr; }
    /// The generator types the node offers.
    const NetList<ValNumObj>& stimTypes() const override { return m_stimTypes; }
    const NetList<ValNumObj>& monitorVariables() const override { return m_monitorVariables; }
    const NetList<ValNumObj>& monitorFilters() const override { return m_monitorFilters; }
    const NetList<ValNumObj>& vmtLevels() const override { return m_vmtLevels; }
    int treeState() const override { return m_treeState; }
    void setTreeState(int s) override { m_treeState = s; }
    bool updatingFirmware() const override { return m_updatingFirmware; }
    void setUpdatingFirmware(bool on) override { m_updatingFirmware = on; }
    int baudRate() const override { return m_baud; }
    void setBaudRate(int b) override { m_baud = b; }
    bool channelSwitch() const override { return m_channelSwitch; }
    void setChannelSwitch(bool on) override { m_channelSwitch = on; }

    // States.
    bool reachable() const override;
    int nodeState() const override;
    bool enableReq() const override { return m_enableReq; }
    void setEnableReq(bool on) override;
    bool isEnabled() const override { return m_enabled; }
    bool isReady() const override;
    bool alertPresent() const override;
    bool shutdownLatched() const;
    bool eStopped() const { return m_estop; }
    void clearAlerts() override;
    void clearShutdown() override;
    /// Asks the hub to reset this node (states 2 -> 5 -> 1).
    void requestReset() override;
    void resetAllNodes() override;
    /// Hub side of a reset.
    void beginReset();
    void finishReset();
    /// The hub brings the node online or takes it off.
    void setOnline(bool online);

    // Motion.
    void nodeStop(int code) override;
    void movePosn(double target, int mode) override;
    void moveVelocity(double velocity) override;
    void addToPosition(double delta) override;
    double moveAccel() const override { return m_moveAccel; }
    void setMoveAccel(double v) override;
    double moveDecel() const override { return m_moveDecel; }
    void setMoveDecel(double v) override;
    double posnMoveVel() const override { return m_posnMoveVel; }
    void setPosnMoveVel(double v) override;
    double moveSetting3() const override { return m_moveSetting3; }
    void setMoveSetting3(double v) override;
    bool moveDone() const override;
    bool moveSettled() const override;
    bool motionComplete() const override;
    SimNodeModel& model() const { return *m_model; }
    /// The physical motor behind the node, or null (the kinematic stand-in).
    SimMotor* motor() const { return m_motor; }
    /// Replaces the motion model (the node keeps it).
    void setModel(std::unique_ptr<SimNodeModel> model);
    /// Runs the physical motor for ms of servo samples (the network's servo timer).
    void advanceServo(double ms);
    /// The physical motor's own time (its servo samples); the program's clock without one.
    double motorTimeMs() const override;
    /// Nothing of the motor needs the servo timer's own period: no motor, or a motor that is
    /// off the network, or that has no motion, generator or filling capture (one armed for its
    /// trigger may wait) and is disabled or enabled and settled (its samples may then run later,
    /// in larger batches, before anything reads it).
    bool servoMayWait() const;

    void tuningCall(const QString& which) override;
    // Tuning sets.
    void storeGains(int set) override;
    void recallGains(int set) override;
    bool gainSetStored(int set) const override { return m_gainSets.contains(set); }

    /// The node's own tests, stand-ins for the firmware's (README.md, "Node tests"): each runs a
    /// short stimulus of the generator and is refused like a move while the motor cannot move.
    void startNodeTest(NodeTest test) override;

    /// One network tick (dtMs since the last).
    void tick(double dtMs);
    /// Pushes the status registers from the present state; raises the driver events on changes.
    void updateStatus() override;

    /// The non-volatile write of what the node committed, as its network's state store keeps it:
    /// answered once the store's file holds it, synced and read back (SimStateStore::whenKept);
    /// at once where the network keeps no file (the node's memory then lasts as long as the
    /// program, the only power it has) or where the node cannot keep anything now.
    void keepCommitted(KeptAnswer done) override;

    // Raw text commands and the boot loader (grammar: TextCommand.h, README.md).
    QString textCommand(const QString& command, int timeoutMs, int flag) override;
    bool startBootLoader() override;
    bool inBootLoader() const override { return m_inBootLoader; }
    /// A node whose class is the boot loader alone ("DriveVirgin").
    bool bootLoaderOnly() const;
    /// What the node becomes at the next restart of its network (set by the boot loader while
    /// it writes an image: no firmware once erasing began, the new firmware once verified).
    void setNextSetup(const NodeSpec& setup);
    /// What the node runs after its next power cycle or restart: the setup the boot loader
    /// left for it, else its own. Kept over a power cycle like the committed values.
    const NodeSpec& keptSetup() const { return m_nextSetup ? *m_nextSetup : m_spec; }
    bool hasNextSetup() const { return m_nextSetup.has_value(); }
    std::optional<NodeSpec> takeNextSpec();
    /// The network restarted without a new image: a node that jumped into its boot loader
    /// runs its firmware again.
    void leaveBootLoader();

    // Test hooks (fault injection and outside conditions).
    void failRead(int number, std::int32_t code);
    void failWrite(int number, std::int32_t code);
    /// The motion command of that name ("MovePosn", "NodeStop", "AddToPosition", "MoveAccel",
    /// "PosnMoveVel", "MoveDistance") raises code until the faults are cleared.
    void failMotion(const QString& command, std::int32_t code);
    void clearFaults();
    void setCommLost(bool lost);
    /// The boot loader's verify step fails (the image read back does not match).
    void setFlashVerifyFails(bool fails) { m_flashVerifyFails = fails; }
    bool flashVerifyFails() const { return m_flashVerifyFails; }
    /// The node answers no text command (nor anything else) until cleared.
    void setSilent(bool silent) { m_silent = silent; }
    void setPoweredOff(bool off);
    bool poweredOff() const { return m_poweredOff; }
    void setInputs(bool a, bool b);
    void setHardwareEnable(bool on);
    /// The power stage stays off: the motor does not enable (a request waits) and nothing is
    /// latched, as with an open safe-torque-off circuit; cleared, a pending request enables.
    void setPowerStageOff(bool off);
    /// Turns the shaft of a disabled motor by counts (a hand on the shaft).
    void turnByHand(double counts);
    /// Latches the alert field of P175 with that name; false when there is none.
    bool latchAlert(const QString& fieldName);
    /// Latches the "Hardware Failure" alert of P175, as a drive that found a fault in
    /// itself does; P181 "HW Failure" follows that alert (clearAlerts clears both).
    /// False when P175 has no such alert.
    bool latchHardwareFailure();
    /// Holds the warning field of P178 with that name on (or lets the motor model
    /// decide it again with on = false), as a saturating or hot motor would; false
    /// when P178 has no such field.
    bool forceWarning(const QString& fieldName, bool on);
    void setOptimizerSurvivesReset(bool on) { m_optimizerSurvivesReset = on; }
    /// Removes a parameter (the node then lacks it).
    void removeParam(int number);
    /// The node reports text as its model number (scenarios require four parts; a test
    /// gives an older model number of fewer parts this way).
    void setModelText(const QString& text) { m_spec.modelText = text; }

    // ValueBackend.
    int accessLevel() const override;
    void checkWrite(const ValueObj& v, double newValue) override;
    void valueWritten(ValueObj& v, double oldValue) override;
    std::int32_t reread(ValueObj& v) override;
    void commit(ValueObj& v, double value) override;
    std::optional<double> keptValue(const ValueObj& v) const override;

    void throwIfUnreachable(const char* member) const;
    /// A motion command that the node cannot take raises (not reachable, an injected fault).
    void checkMotion(const char* command) const;

private:
    void buildParams();
    void applyPlantParams();
    void bindMotor();
    void syncMotorEnable();
    void motorAlertsChanged(std::uint32_t alerts);
    void updateMotorStatus();
    void publishRequestFields();
    /// P175 "Bus Below Operating Voltage" while the bus is below P456.
    void latchBusBelowOperatingVoltage();
    /// 401/402 and the fold-back enables of 390 from the input conditions of 564/565.
    void deriveFoldbackSources();
    void applyUnits();
    void restoreCommitted();
    bool refuseMove(bool positional, double target);
    template <typename Move>
    void commandMotorMove(Move&& move);
    /// The fields the node publishes on every tick, each found by name once (statusField).
    enum class Status {
        EnableReq407, EnableOrOverride265, InA35, InB35, EnableReq35, NotReady181, AlertPresent181,
        HwFailure181, MoveDone181, Homing181, Homed181, AmpDisabled181, EnableReq181, InA181, InB181,
        InPosLimit149, InNegLimit149, AtHome149, InMotion180, AmpDisabled180, ShutdownState180, InA180,
        InB180, InPosLimit180, InNegLimit180, TriggerDetected180, TrqSat178, VoltSat178, Overspeed178,
        DriveHot178, StatorHot178, UserStop175, HwFailure175, BusBelowOperatingVoltage175, InputASource405, InputBSource405,
        InputA406, InputB406, Count
    };
    FieldObj* statusField(Status field) const;
    void setField(Status field, std::uint64_t v);
    void setField(int number, const QString& field, std::uint64_t v);
    /// A warning field of P178: the model's state or a warning a test holds on.
    void setWarning(Status field, bool modelOn);
    std::uint64_t fieldOf(Status field) const;
    std::uint64_t fieldOf(int number, const QString& field) const;
    /// Keeps a committed value or text (what a power cycle keeps), counting a change.
    void keepValue(int number, double value);
    void keepText(int number, const QString& text);
    void setValue(int number, double v);
    std::pair<bool, bool> effectiveInputs() const;

    SimHub* m_hub;
    NodeSpec m_spec;
    std::unique_ptr<PhysDriveObj> m_api;
    std::unique_ptr<MotionObj> m_motion;
    std::unique_ptr<MonitorPortObj> m_monitor;
    std::unique_ptr<DriveInfoObj> m_driveInfo;
    std::unique_ptr<NodeReportSource> m_reportSource;
    std::unique_ptr<LockLevelObj> m_lock;
    std::unique_ptr<SimNodeModel> m_model;
    SimMotor* m_motor = nullptr; ///< the model's motor (owned by the model)
    QSet<QString> m_forcedWarnings; ///< P178 fields held on by forceWarning
    std::unique_ptr<ScopeObj> m_scope;
    std::unique_ptr<StimGenObj> m_stimGen;
    NetList<ValNumObj> m_stimTypes;
    std::uint32_t m_motorAlerts = 0;
    std::uint32_t m_triggersSeen = 0; ///< the motor's trigger count last published into P180
    std::vector<std::unique_ptr<ValueObj>> m_params;
    QHash<int, ValueObj*> m_byNumber;
    NetList<ValueObj> m_byName;
    QHash<int, double> m_committed;
    QHash<int, QString> m_committedText;
    std::uint64_t m_keptRevision = 0;
    mutable std::array<FieldObj*, static_cast<std::size_t>(Status::Count)> m_statusFields{};
    mutable bool m_statusFieldsFound = false;
    std::vector<std::unique_ptr<ValNumObj>> m_listItems;
    NetList<ValNumObj> m_monitorVariables;
    NetList<ValNumObj> m_monitorFilters;
    NetList<ValNumObj> m_vmtLevels;
    QHash<int, QHash<int, double>> m_gainSets;

    QString m_userId;
    QString m_configFile;
    bool m_configModified = false;
    /// The file and the modified mark; a change is told (DrvEvents::ConfigFileChanged).
    void setConfigState(const QString& file, bool modified);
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
    bool m_powerStageOff = false;
    bool m_optimizerSurvivesReset = false;
    bool m_inBootLoader = false;
    bool m_flashVerifyFails = false;
    bool m_silent = false;
    std::optional<NodeSpec> m_nextSetup;
    bool m_inStatusUpdate = false;
    int m_lastState = -1;
    bool m_lastEnabled = false;
    double m_moveAccel = 1000000;
    double m_moveDecel = 1000000;
    double m_posnMoveVel = 100000;
    double m_moveSetting3 = 0;
    QHash<int, std::int32_t> m_readFaults;
    QHash<int, std::int32_t> m_writeFaults;
    QHash<QString, std::int32_t> m_motionFaults;
    Log m_log;
};

} // namespace netlib::sim
