/*
 * Plays one node of a simulated network: it holds the parameters the program reads and writes,
 * passes writes and motion commands on to a motion model, and publishes the model's state in the
 * status parameters. checkWrite can refuse a write; valueWritten then logs it, applies its side
 * effects, hands it to the model and keeps it if it is non-volatile, and restoreCommitted plays
 * the kept values back after a reset or a loss of power. Two kinds of model sit behind the same
 * calls: m_motor is set for the physical engine and null for the simple one, and many methods
 * branch on it. Time arrives through tick and, for the engine, through advanceServo. Changes leave
 * through updateStatus, which raises the enable and state events.
 */
#include "netlib/sim/SimNode.h"

#include "netlib/api/ProcedureWrites.h"
#include "netlib/sim/SimReportSource.h"

#include "netlib/sim/MotorFile.h"

#include "netlib/api/AppEvents.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/DriveInfoObj.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/HandTurnObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ProcedureWrites.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ProgramWait.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/KinematicModel.h"
#include "netlib/sim/ParamTable.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimMotorModel.h"
#include "netlib/sim/SimNetwork.h"
#include "netlib/sim/SimStateStore.h"
#include "netlib/sim/TextCommand.h"
#include "netlib/sim/motor/SimMonitor.h"
#include "netlib/sim/motor/SimMotor.h"
#include "netlib/sim/motor/SimStimGen.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace netlib::sim {

namespace {

// The parameters that make up a tuning set. storeGains copies those of them that the node has, so
// a number missing from the node's table is left out of the set and recallGains does not touch it.
const int kGainNumbers[] = {1, 296, 298, 295, 297, 10, 4, 5, 6, 49, 7, 8, 354};

/// A number and its name: a generator type, a register and one of its fields.
struct NumberAndName {
    int number;
    const char* name;
};
// The generator types a supported motor offers (4 is internal and never offered).
const NumberAndName kStimTypes[] = {{0, "Velocity Square Wave"},
                               {1, "Velocity Sine"},
                               {2, "Torque Square Wave"},
                               {3, "Position Step"},
                               {5, "Reversing Move"},
                               {6, "Repeating Move"},
                               {7, "Repeating Move (Dwell)"},
                               {8, "Position Sine"},
                               {9, "Single Move"},
                               {10, "Back and Forth Moves"},
                               {11, "Back and Forth Moves (Dwell)"}};

// Alert bits of the motor and the fields of P175 that show them.
struct MotorAlert {
    std::uint32_t bit;
    const char* field;
};
// motorAlertsChanged sets or clears the P175 field together with the engine's bit. AlertUserStop
// has no entry here because updateMotorStatus combines it with the node's own E-stop flag in the
// User Stop field.
const MotorAlert kMotorAlerts[] = {{SimMotor::AlertTrackingError, "Tracking Error Limit"},
                                   {SimMotor::AlertLimitSwitch, "Limit Switch activated"},
                                   {SimMotor::AlertSoftLimit, "Soft Limit Exceeded"}};

/// The register and the name of each field of SimNode::Status, in its order.
const NumberAndName kStatusFields[] = {
    {407, "Enable Req"},        {265, "Enable Request OR Override"}, {35, "InA"},
    {35, "InB"},                {35, "Enable Req"},                  {181, "Not Ready"},
    {181, "Alert Present"},     {181, "HW Failure"},                 {181, "Move Done"},
    {181, "Homing"},            {181, "Homing was..."},              {181, "Amp Disabled"},
    {181, "Enable Req"},        {181, "InA"},                        {181, "InB"},
    {149, "In Positive Limit"}, {149, "In Negative Limit"},          {149, "At Home"},
    {180, "In Motion"},         {180, "Amp Disabled"},               {180, "Shutdown State"},
    {180, "InA"},               {180, "InB"},                        {180, "In Positive Limit"},
    {180, "In Negative Limit"}, {180, "Trigger Detected"},           {178, "Trq Sat"},
    {178, "Volt Sat"},          {178, "Mtr Overspeed"},              {178, "Drive Hot"},
    {178, "Stator Hot"},        {175, "User Stop"},                  {175, "Hardware Failure"},
    {175, "Bus Below Operating Voltage"},
    {405, "Input A Source"},    {405, "Input B Source"},             {406, "Input A"},
    {406, "Input B"}};

/// Every change of what a node keeps takes the next number: two nodes (also a node made where
/// an earlier one was) never show the same revision.
std::uint64_t nextKeptRevision() {
    // Incremented before it is returned, so the first number handed out is 1. Being static, the
    // counter is shared by the nodes of all networks in the process.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

/// A hand on the shaft of a simulated motor: the user of a simulated network has no other.
class SimHand : public HandTurnObj {
public:
    SimHand(SimNode& node, QObject* parent) : HandTurnObj(parent), m_node(node) {}
    void TurnByHand(double counts) override { m_node.turnByHand(counts); }

private:
    // A plain reference is enough: the hand is a child of the node's API object, which the node
    // owns, so it goes away with the node.
    SimNode& m_node;
};

} // namespace

// The node starts on the simple model and, if the scenario describes a motor, changes to the
// physical one at the end. The order counts: buildParams comes first because the lines below look
// parameters up by number, and applyPlantParams comes before setModel because setModel copies the
// current parameter values into the new engine.
SimNode::SimNode(SimHub* hub, const NodeSpec& setup)
    : m_hub(hub), m_spec(setup), m_lock(std::make_unique<LockLevelObj>(hub->adapter()->AccessLevel())),
      m_model(std::make_unique<KinematicModel>()), m_keptRevision(nextKeptRevision()), m_userId(setup.userId) {
    buildParams();
    m_api = std::make_unique<PhysDriveObj>(this);
    // A node without firmware starts in its boot loader and stays there, since leaveBootLoader
    // does nothing for it.
    m_inBootLoader = bootLoaderOnly();
    m_motion = std::make_unique<MotionObj>(this);
    m_driveInfo = std::make_unique<DriveInfoObj>();
    // The drive information names the kind of motor; the model number is the node's ModelText.
    m_driveInfo->set(QStringLiteral("Vyq Servo"), setup.powerOptions, setup.modelClass,
                     setup.powerOptions ? 0x2 : 0, param(62));
    m_reportSource = std::make_unique<SimReportSource>(this);

    // The three lists filled here hold bare pointers, and m_listItems owns the objects. Each
    // object has its own allocation, so the pointers stay good when the vector grows.
    for (const MonitorVariableInfo& mv : SimMonitor::variables()) {
        const QString name = QString::fromStdString(mv.name);
        m_listItems.push_back(std::make_unique<ValNumObj>(mv.number, name));
        m_monitorVariables.append(m_listItems.back().get(), name);
    }
    for (const MonitorFilterInfo& f : SimMonitor::filters()) {
        const QString name = QString::fromStdString(f.name);
        m_listItems.push_back(std::make_unique<ValNumObj>(f.number, name));
        m_monitorFilters.append(m_listItems.back().get(), name);
    }
    for (const VmtLevelSpec& level : setup.vmtLevels) {
        m_listItems.push_back(std::make_unique<ValNumObj>(level.number, level.name));
        m_listItems.back()->setItemAvailable(level.available);
        m_vmtLevels.append(m_listItems.back().get(), level.name);
    }
    m_monitor = std::make_unique<MonitorPortObj>();
    // A variable number the engine does not describe still gets a name: 999, if unknown, would
    // read "Internal Variable: 999" with an empty unit.
    m_monitor->setVariableInfo([](int variable) -> std::pair<QString, QString> {
        if (const MonitorVariableInfo* mv = SimMonitor::variableInfo(variable))
            return {QString::fromStdString(mv->name), QString::fromStdString(mv->unit)};
        return {QStringLiteral("Internal Variable: %1").arg(variable), QString()};
    });
    m_monitor->VariableValue()->setInitialValue(SimMonitor::TrackingError);
    // The move settings begin at the values of P159 and P161, and the deceleration begins equal to
    // the acceleration. Both parameters are read without a null test, so the table of each node
    // class has to contain them.
    m_moveAccel = param(159)->raw();
    m_moveDecel = m_moveAccel;
    m_posnMoveVel = param(161)->raw();
    if (Scenario::hasMotorModel(setup)) {
        for (const NumberAndName& t : kStimTypes) {
            m_listItems.push_back(std::make_unique<ValNumObj>(t.number, QString::fromUtf8(t.name)));
            m_stimTypes.append(m_listItems.back().get(), QString::fromUtf8(t.name));
        }
        applyPlantParams();
        setModel(std::make_unique<SimMotorModel>(setup.plant));
    }
}

const NodeReportSource& SimNode::reportSource() const {
    return *m_reportSource;
}

SimNode::~SimNode() {
    // The API objects must not call into the engine while the model goes away.
    if (m_scope) m_scope->LiveAcq()->bindEngine(nullptr);
    // The scope and the generator exist only after bindMotor has seen a physical motor, hence the
    // tests; the monitor port is made in the constructor for both kinds of node.
    if (m_stimGen) m_stimGen->bindEngine(nullptr);
    m_monitor->bindEngine(nullptr);
}

// Copies the plant's data into the parameters that describe the motor, so that the program reads
// the same motor the engine simulates. Some data go to two numbers: the counts per turn to P18 and
// P267, the bus voltage to P359 and P74.
void SimNode::applyPlantParams() {
    // The node's fixed motor data are the plant's; the commutation offset is set right unless the
    // scenario gives its own.
    const MotorPlant& p = m_spec.plant;
    // std::remainder brings the offset into the range from -180 to 180 degrees: 370 becomes 10,
    // and 270 becomes -90.
    const std::pair<int, double> values[] = {
        {16, std::remainder(p.commutationOffsetDeg, 360.0)},
        {18, p.countsPerRev},
        {20, p.poles},
        {24, p.contCurrentA},
        {38, p.resistanceOhm},
        {40, p.peakCurrentA},
        {41, p.keVPerKrpm},
        {267, p.countsPerRev},
        {359, p.busVoltageV},
        {74, p.busVoltageV},
    };
    for (const auto& [n, v] : values) {
        // A value the scenario gives explicitly wins over the plant's; buildParams has already put
        // it in.
        if (m_spec.params.contains(n)) continue;
        ValueObj* param = this->param(n);
        if (!param) continue;
        // The shown value and the kept one are set together. If just the shown one changed,
        // restoreCommitted would bring a writable parameter back to the table default that
        // buildParams kept.
        param->setInitialValue(v);
        keepValue(n, v);
    }
    // Needed a second time because P18 may have changed since buildParams, and the RPM scale is
    // computed from it.
    applyUnits();
}

// Makes one ValueObj for each definition of the node's class and enters it in two indexes, by
// number and by name. The starting values count as committed, so a reset before the first write
// restores them.
void SimNode::buildParams() {
    for (const ParamDef& d : ParamTable::forClass(m_spec.className)) {
        auto v = std::make_unique<ValueObj>();
        v->setNumber(d.number);
        v->setDriveParamNum(d.number);
        v->setParamName(d.name);
        v->setDescription(d.description);
        v->setUnits(d.units);
        v->setDisplayScale(d.displayScale, d.displayUnits.isEmpty() ? d.units : d.displayUnits);
        v->setLimits(d.min, d.max);
        if (d.hasOff) v->setOffValue(d.off);
        v->setInteger(!d.fractional && !d.text);
        v->setVolatile(d.isVolatile);
        v->setReadOnly(d.readOnly);
        v->setExcluded(d.excluded);
        v->setParamGroup(d.group);
        v->setTextValue(d.text);
        v->LockLevel()->setLevel(d.lock);
        if (d.bytes != 4) v->setByteWidth(d.bytes);
        for (const FieldDef& f : d.fields) {
            FieldObj* field = v->addField(f.name, f.position, f.width, f.explanation);
            for (const auto& [value, name] : f.valueNames)
                field->addValueName(value, name);
        }
        // The scenario's value replaces the table default, and for P21, P59 and P62 the node's
        // identity then replaces both. An imageCode below zero means that the scenario gives none,
        // and P21 keeps what it had.
        double initial = m_spec.params.value(d.number, d.defaultValue);
        switch (d.number) {
        case 21:
            if (m_spec.imageCode >= 0) initial = m_spec.imageCode;
            break;
        case 59:
            initial = m_spec.serial;
            break;
        case 62:
            // Packs two facts into one number, with advancedModel in bit 0 and hardwarePlatform
            // from bit 1 up: 1 and 2 give 1 | (2 << 1) = 5.
            initial = m_spec.advancedModel | (m_spec.hardwarePlatform << 1);
            break;
        default:
            break;
        }
        v->setInitialValue(initial);
        // The revision letter runs from A to D with the serial number, so nodes of one scenario
        // can differ: serial 1234 leaves 2 when divided by 4 and shows "Rev C".
        if (d.number == 64)
            v->setTextFromNode(QStringLiteral("Rev %1").arg(QChar(u'A' + (m_spec.serial % 4))));
        v->bindBackend(this);
        keepValue(d.number, initial);
        // Both indexes get bare pointers while m_params takes the ownership, so v.get() has to be
        // read before the move two lines down.
        m_byNumber.insert(d.number, v.get());
        m_byName.append(v.get(), d.name);
        m_params.push_back(std::move(v));
    }
    // Comes after the loop because it looks up P18 and P268, which must both be in the index by
    // then.
    applyUnits();
}

// Takes the parameter out of the lookups by number and by name, after which param returns null for
// it and the code that sets its fields does nothing. An unknown number changes nothing, not even
// the kept revision.
void SimNode::removeParam(int number) {
    ValueObj* v = m_byNumber.take(number);
    if (!v) return;
    m_keptRevision = nextKeptRevision(); // what the node keeps no longer holds the parameter
    // The cache may point at fields of the removed parameter. Clearing the flag makes statusField
    // look them up again and find null, so that the status updates stop writing to an object the
    // node no longer shows.
    m_statusFieldsFound = false;
    const int index = m_byName.IndexOf(v);
    if (index > 0) m_byName.removeAt(index);
    // The object itself stays alive: the program may still hold it.
}

// The network number goes above the low four bits and the position on the network into them:
// network 2 and position 5 give 0x25, which is 37. A negative network number counts as 0.
int SimNode::address() const {
    const int net = std::max(0, m_hub->networkNumber());
    return (net << 4) | (m_spec.address & 0xF);
}

// The test for an answer comes first, so on a node that cannot be reached even an unchanged ID
// throws. A real change steps the kept revision, tells the program and marks the configuration as
// modified.
void SimNode::setUserId(const QString& id) {
    throwIfUnreachable("UserID");
    if (id == m_userId) return;
    m_userId = id;
    m_keptRevision = nextKeptRevision();
    NetLib* lib = m_hub->network()->lib();
    m_hub->network()->guard("UserIDchanged", [&] { emit lib->DrvEvents()->UserIDchanged(m_api.get()); });
    setConfigState(m_configFile, true);
}

// Raises the event only if the name or the modified flag differs from before. Both are stored
// first, so a handler that asks the node sees the new state, and a nested call with the same
// values ends at the first line.
void SimNode::setConfigState(const QString& file, bool modified) {
    if (file == m_configFile && modified == m_configModified) return;
    m_configFile = file;
    m_configModified = modified;
    NetLib* lib = m_hub && m_hub->network() ? m_hub->network()->lib() : nullptr;
    if (!lib || !lib->DrvEvents()) return;
    m_hub->network()->guard("ConfigFileChanged",
                            [&] { emit lib->DrvEvents()->ConfigFileChanged(m_api.get()); });
}

// ---- states ----------------------------------------------------------------

bool SimNode::reachable() const {
    // A node that jumped into its boot loader speaks only the flasher's protocol; a node
    // without firmware (its boot loader alone) still answers the identity reads.
    // A pulled cable cuts the node off at once, before the network's next tick notices it.
    return m_online && !m_commLost && !m_poweredOff && !m_hub->cablePulled() &&
           (!m_inBootLoader || bootLoaderOnly());
}

bool SimNode::bootLoaderOnly() const {
    return m_spec.className == QLatin1String("DriveVirgin");
}

bool SimNode::Log::kept() {
    return NetLib::nodeLogsKept();
}

QStringList SimNode::textCommands() const {
    QStringList out;
    for (const LogEntry& e : m_log)
        if (e.kind == LogEntry::Text) out.append(e.command);
    return out;
}

// Logs the command before anything can fail, so commands without an answer appear in the log too.
// The third argument is not used here.
QString SimNode::textCommand(const QString& command, int timeoutMs, int) {
    m_log.append({LogEntry::Text, 0, static_cast<double>(timeoutMs), command});
    const QString source = QStringLiteral("%1:TextCommand").arg(m_spec.className);
    // Stricter than reachable(): a node without firmware answers identity reads, but it does not
    // answer text commands, and a silent node answers none either.
    const bool answers = reachable() && !m_inBootLoader && !m_silent && !m_hub->cablePulled();
    if (!answers) {
        // A missing answer costs the caller the whole timeout, as on a real line, whereas
        // throwIfUnreachable throws at once.
        waitProgramMs(timeoutMs);
        throw OutsideError(NetErrors::CommandTimeout, source,
                           QStringLiteral("No reply from node %1 within %2 ms").arg(address()).arg(timeoutMs));
    }
    const TextCommand::Reply r = TextCommand::interpret(*this, command);
    if (!r.known) throw OutsideError(NetErrors::CommandUnknown, source, r.text);
    // The reply to the command that starts the boot loader is still returned. From then on a node
    // with firmware is unreachable, so the next text command times out.
    if (r.startBootLoader) {
        m_inBootLoader = true;
        updateStatus();
    }
    return r.text;
}

bool SimNode::startBootLoader() {
    // These are the conditions of reachable() without the boot loader part. With reachable()
    // itself, asking a node that is already in its boot loader would fail; this way it succeeds
    // again.
    if (!m_online || m_commLost || m_poweredOff || m_hub->cablePulled()) return false;
    m_log.append({LogEntry::Boot, 0, 0, QStringLiteral("netStartBootLoader")});
    m_inBootLoader = true;
    updateStatus();
    return true;
}

void SimNode::setNextSetup(const NodeSpec& setup) {
    m_nextSetup = setup;
    m_keptRevision = nextKeptRevision();
}

// Hands over the pending setup once; a second call returns an empty optional. The swap does this
// because moving out of an optional would leave m_nextSetup still holding a value.
std::optional<NodeSpec> SimNode::takeNextSpec() {
    std::optional<NodeSpec> next;
    next.swap(m_nextSetup);
    return next;
}

void SimNode::leaveBootLoader() {
    if (!bootLoaderOnly()) m_inBootLoader = false;
}

// The first condition that holds decides, so the order is a ranking. An E-stopped node whose
// enable request is still on reports 4, not 3 or 2, and a node that does not answer reports 0
// whatever else is true. refuseMove and commandMotorMove rely on 3 meaning enabled with nothing
// stronger in the way.
int SimNode::nodeState() const {
    if (!reachable()) return 0;
    if (m_resetting) return 8;
    if (m_updatingFirmware) return 7;
    if (m_estop) return 4;
    if (m_motor && m_motor->nodeState() == 11) return 11;
    // A latched shutdown shows only while the program wants the node enabled; without the request
    // the state is 1, although P175 still holds the alert.
    if (shutdownLatched() && m_enableReq) return 10;
    if (m_enableReq) return m_enabled ? 3 : 2;
    return 1;
}

bool SimNode::isReady() const {
    if (!reachable() || m_resetting) return false;
    // A node that nobody asked to enable counts as ready. One whose request is on counts as ready
    // only once it has reached state 3, so it is not ready during the enable delay.
    return !m_enableReq || nodeState() == 3;
}

// Looks at the whole of P175, while shutdownLatched looks at the first two bytes. An alert in a
// later byte therefore shows as present without keeping the node from enabling.
bool SimNode::alertPresent() const {
    const QByteArray b = param(175) ? param(175)->bytes() : QByteArray();
    for (char c : b)
        if (c) return true;
    return false;
}

bool SimNode::shutdownLatched() const {
    // Byte 0 (shutdowns) and byte 1 (bus alerts) block enabling.
    const QByteArray b = param(175) ? param(175)->bytes() : QByteArray();
    // The size test covers a node without P175, whose byte array is empty: it has no latched
    // shutdown.
    return b.size() > 1 && (b[0] || b[1]);
}

void SimNode::throwIfUnreachable(const char* member) const {
    if (!reachable())
        throw OutsideError(NetErrors::NodeNotResponding,
                           QStringLiteral("%1:%2").arg(m_spec.className, member),
                           NetErrors::ErrorText(NetErrors::NodeNotResponding));
}

// The gate of the motion calls. A node that does not answer is reported before an error set with
// failMotion, and such an error is found by the exact command text the caller passes in.
void SimNode::checkMotion(const char* command) const {
    throwIfUnreachable(command);
    const QString name = QString::fromLatin1(command);
    if (const auto fault = m_motionFaults.find(name); fault != m_motionFaults.end())
        throw OutsideError(fault.value(), QStringLiteral("%1:%2").arg(m_spec.className, name),
                           NetErrors::ErrorText(fault.value()));
}

// With an engine the request is just noted and syncMotorEnable decides what the motor may do. The
// simple model has no delay of its own, so the node keeps one for it.
void SimNode::setEnableReq(bool on) {
    throwIfUnreachable("EnableReq");
    if (m_motor) {
        m_enableReq = on;
        syncMotorEnable();
        updateStatus();
        return;
    }
    if (on != m_enableReq) {
        m_enableReq = on;
        if (on) {
            // The due time is measured on m_nowMs, which moves in tick. Requested at 1000 ms, the
            // enable is due at 1050 and happens in the first tick that reaches it. Repeating a
            // request that is already on does not restart the wait.
            m_enableDueMs = m_nowMs + 50;
        } else {
            // -1 means that no enable is pending; tick tests for it.
            m_enableDueMs = -1;
            m_enabled = false;
            m_model->setEnabled(false);
        }
    }
    updateStatus();
}

void SimNode::clearAlerts() {
    throwIfUnreachable("ClearNodeAlerts");
    if (ValueObj* alerts = param(175)) alerts->setBytesFromNode(QByteArray(alerts->byteWidth(), '\0'));
    if (m_motor) {
        m_motor->clearAlerts();
        // Forgetting the engine's bits together with P175 matters: if the engine reports the same
        // alert again, it counts as a change and its field is set again.
        m_motorAlerts = 0;
        // The enable request may still be on, and with the latch gone the motor may now enable
        // again without a new request.
        syncMotorEnable();
    }
    updateStatus();
}

void SimNode::clearShutdown() {
    clearAlerts();
}

void SimNode::requestReset() {
    throwIfUnreachable("ResetNode");
    // The request names no node. As in resetAllNodes it goes to the hub, so more than this node
    // may restart.
    m_hub->requestReset();
}

void SimNode::resetAllNodes() {
    throwIfUnreachable("ResetAllNodes");
    m_hub->requestReset();
}

NodeIdentity SimNode::identity() const {
    NodeIdentity id;
    id.className = m_spec.className;
    id.nodeType = m_spec.nodeType;
    id.firmware = m_spec.firmware;
    id.firmwareChip = m_spec.firmwareChip;
    id.firmwareText = Scenario::firmwareText(m_spec.firmware);
    id.hardwareId = m_spec.hardwareId;
    id.modelText = m_spec.modelText;
    id.modelClass = m_spec.modelClass;
    return id;
}

NetAdapter* SimNode::adapter() const {
    return m_hub->adapter();
}

int SimNode::portNumber() const {
    return m_hub->port();
}

bool SimNode::moveDone() const {
    return m_model->moveDone();
}

bool SimNode::moveSettled() const {
    return m_model->moveSettled();
}

bool SimNode::motionComplete() const {
    return m_model->motionComplete();
}

// The first half of a reset: from here until finishReset the state is 8 and syncMotorEnable keeps
// the motor off. The model restarts before restoreCommitted, so the committed values go into the
// restarted model.
void SimNode::beginReset() {
    m_resetting = true;
    m_enableReq = false;
    m_enabled = false;
    m_enableDueMs = -1;
    m_estop = false;
    m_model->setEnabled(false);
    m_model->reset();
    m_motorAlerts = 0;
    // setEnabled(false) is just a request to the engine, so the flag is read back from it instead
    // of being assumed.
    if (m_motor) m_enabled = m_motor->isEnabled();
    if (ValueObj* alerts = param(175)) alerts->setBytesFromNode(QByteArray(alerts->byteWidth(), '\0'));
    restoreCommitted();
    updateStatus();
}

void SimNode::finishReset() {
    m_resetting = false;
    updateStatus();
}

// Puts the shown values and the model back to what was last committed. Volatile and read-only
// parameters stay as they are, since their values do not come from the program's kept writes.
void SimNode::restoreCommitted() {
    for (const auto& v : m_params) {
        if (v->IsVolatile() || v->IsReadOnly()) continue;
        const int n = v->Number();
        if (v->isTextValue()) {
            if (m_committedText.contains(n)) v->setTextFromNode(m_committedText.value(n));
            continue;
        }
        // If nothing was kept for the parameter, its present value is used, so it does not change.
        double c = m_committed.value(n, v->raw());
        // Clears bit 0 and leaves the rest: 5 becomes 4.
        if (n == 168 && !m_optimizerSurvivesReset)
            c = static_cast<double>(static_cast<std::uint64_t>(c) & ~1ull); // "Optimizer Running" cleared
        // The cleared bit is kept as well, otherwise the committed value would still say that the
        // optimizer runs.
        if (n == 168) keepValue(n, c);
        v->setFromNode(c);
        // setFromNode does not lead to valueWritten, so the model has to be told here. For the
        // same reason a restore leaves no write entries in the log and does not step the change
        // counter.
        m_model->paramWritten(n, c);
    }
    applyUnits();
}

// Takes over the values saved in an earlier run: they first become the committed ones, and
// restoreCommitted then applies them as a reset would. A null userId means that none was saved and
// the present one stays. No event is raised for a changed ID, unlike in setUserId.
void SimNode::restoreKeptState(const QHash<int, double>& values, const QHash<int, QString>& texts,
                               const QString& userId) {
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        keepValue(it.key(), it.value());
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        keepText(it.key(), it.value());
    if (!userId.isNull() && userId != m_userId) {
        m_userId = userId;
        m_keptRevision = nextKeptRevision();
    }
    restoreCommitted();
}

// Going offline drops the enable request along with the enable, so a node that returns stays
// disabled until the program asks again. The E-stop flag is not touched and outlasts the
// interruption.
void SimNode::setOnline(bool online) {
    if (online == m_online) return;
    m_online = online;
    if (!online) {
        m_enabled = false;
        m_enableReq = false;
        m_enableDueMs = -1;
        m_model->setEnabled(false);
    } else if (m_motor) {
        // The servo loop stood still while the node was away: a capture it was filling has a gap.
        m_motor->acquisition().discardInterruptedCapture(NetErrors::NodeNotResponding,
                                                         "The capture was cut off by a network interruption");
    }
    updateStatus();
}

// ---- motion ----------------------------------------------------------------

bool SimNode::refuseMove(bool positional, double target) {
    // This check serves the simple model; an engine judges its moves itself through
    // commandMotorMove. The refusal goes out as a network error record and the caller gets true,
    // so no exception reaches the program.
    std::int32_t code = 0;
    if (m_estop)
        code = NetErrors::MoveWhenEStopped;
    else if (!m_enabled || nodeState() != 3)
        code = NetErrors::MoveWhenNotEnabled;
    else if (positional && (fieldOf(171, QStringLiteral("Limit Switch Mode")) & 4)) {
        // The two soft limits may be stored in either order, hence min and max. With 500 and -200
        // a target of 600 is refused, while 500 itself is still allowed.
        const double a = param(414)->raw(), b = param(415)->raw();
        if (target > std::max(a, b) || target < std::min(a, b)) code = NetErrors::MoveOutOfRange;
    }
    if (code) m_hub->raiseNetworkError(address(), code);
    return code != 0;
}

namespace {

// The switch has no default, so a compiler can warn when MoveResult gains a value that is not
// handled; the return at the end covers a value outside the enum.
std::int32_t moveErrorCode(SimMotor::MoveResult r) {
    switch (r) {
    case SimMotor::MoveResult::Ok:
        return 0;
    case SimMotor::MoveResult::BufferFull:
        return NetErrors::MoveBufferFull;
    case SimMotor::MoveResult::Invalid:
        return NetErrors::InvalidMove;
    case SimMotor::MoveResult::EStopped:
        return NetErrors::MoveWhenEStopped;
    case SimMotor::MoveResult::OutOfRange:
        return NetErrors::MoveOutOfRange;
    case SimMotor::MoveResult::NotEnabled:
        return NetErrors::MoveWhenNotEnabled;
    }
    return NetErrors::InvalidMove;
}

} // namespace

template <typename Move>
void SimNode::commandMotorMove(Move&& move) {
    // A move reaches the motor only while it is enabled (E-stopped and
    // stopped-with-lock motors answer with their own refusal); a refusal comes
    // back as a network error record.
    const int state = nodeState();
    // The condition also decides whether move runs at all. In state 2, for example, the engine
    // does not see the command, so nothing is left in its buffer to start later.
    const std::int32_t code = (state != 3 && state != 4 && state != 11) ? NetErrors::MoveWhenNotEnabled
                                                                          : moveErrorCode(move());
    if (code) m_hub->raiseNetworkError(address(), code);
    updateStatus();
}

// A negative number matches entries of the given kind whatever their number.
int SimNode::logCount(LogEntry::Kind kind, int number) const {
    int n = 0;
    for (const LogEntry& e : m_log)
        if (e.kind == kind && (number < 0 || e.number == number)) ++n;
    return n;
}

void SimNode::movePosn(double target, int mode) {
    checkMotion("MovePosn");
    // Logged after checkMotion and before the refusals: a move that is refused because the motor
    // is disabled appears in the log, one sent to a node that does not answer does not.
    m_log.append({LogEntry::Motion, mode, target, QStringLiteral("MovePosn")});
    if (m_motor) {
        commandMotorMove([&] { return m_motor->movePosn(target, mode); });
        return;
    }
    // Mode 1 adds to the commanded position, not to the measured one, so a following error does
    // not creep into a chain of relative moves. Commanded 1000, measured 990 and a distance of 200
    // give 1200.
    const double absolute = mode == 1 ? m_model->commandedPosition() + target : target;
    if (refuseMove(true, absolute)) return;
    m_model->movePosn(absolute, m_posnMoveVel, m_moveAccel);
    updateStatus();
}

void SimNode::moveVelocity(double velocity) {
    checkMotion("MoveDistance");
    m_log.append({LogEntry::Motion, 0, velocity, QStringLiteral("MoveVelocity")});
    if (m_motor) {
        commandMotorMove([&] { return m_motor->moveVelocity(velocity); });
        return;
    }
    if (refuseMove(false, 0)) return;
    // A deceleration of zero or less is replaced by the acceleration and stays replaced, because
    // stop codes 65 and 68 later use m_moveDecel to end this move.
    m_moveDecel = m_moveDecel > 0 ? m_moveDecel : m_moveAccel;
    m_model->moveVelocity(velocity, m_moveAccel);
    updateStatus();
}

// Stops the motion in the way the code asks. Codes 16 and 17 also set the E-stop flag, which makes
// later moves fail until code 248, a reset or a loss of power clears it.
void SimNode::nodeStop(int code) {
    checkMotion("NodeStop");
    m_log.append({LogEntry::Motion, code, 0, QStringLiteral("NodeStop")});
    if (m_motor) {
        // A stop sent after the program was held acts where the motors got to meanwhile.
        if (m_hub && m_hub->network()) m_hub->network()->catchUpLateServo();
        // The engine takes the code as it is and picks its own deceleration; the node just follows
        // the E-stop flag beside it, because nodeState and refusals are built on that flag.
        m_motor->nodeStop(code);
        if (code == 16 || code == 17) m_estop = true;
        if (code == 248) m_estop = false;
        updateStatus();
        return;
    }
    switch (code) {
    // Code 0 clears the homing indication and leaves the simple model's motion alone.
    case 0:
        setField(Status::Homing181, 0);
        break;
    case 16:
        m_estop = true;
        m_model->stop(16, 0);
        break;
    case 17:
        m_estop = true;
        // Code 17 brakes with the rate in P102, or with 0 if the node lacks that parameter; codes
        // 65 and 68 use the deceleration set for moves.
        m_model->stop(17, param(102) ? param(102)->raw() : 0);
        break;
    case 248:
        m_estop = false;
        break;
    case 65:
    case 68:
        m_model->stop(code, m_moveDecel);
        break;
    default:
        m_model->stop(code, 0);
        break;
    }
    updateStatus();
}

namespace {

/// The stimuli of the node's own tests: generator type, amplitude, period and length.
struct NodeTestRun {
    // Serves three purposes: the command name checkMotion looks for, the member named in errors
    // and the text of the log entry.
    const char* name;
    int type;
    double amplitude; ///< counts/s (velocity square wave) or counts (position sine, step)
    double periodMs;
    double durationMs;
};

NodeTestRun nodeTestRun(NodeBackend::NodeTest test) {
    switch (test) {
    case NodeBackend::NodeTest::KvTune:
        // Velocity square wave of +-1/4 turn per second (at 8000 counts per turn), three periods.
        return {"StartKvTune", 0, 2000, 100, 300};
    case NodeBackend::NodeTest::KpTune:
        // Position sine of +-100 counts at 20 Hz, four periods.
        return {"StartKpTune", 8, 100, 50, 200};
    case NodeBackend::NodeTest::StepResponse:
        // Leaves the switch for the return at the end, which also answers for a value outside the
        // enum.
        break;
    }
    // One position step of 400 counts, held for 200 ms.
    return {"StartStepResponse", 3, 400, 0, 200};
}

} // namespace

void SimNode::startNodeTest(NodeTest test) {
    const NodeTestRun run = nodeTestRun(test);
    if (!m_motor) NodeBackend::startNodeTest(test);
    checkMotion(run.name);
    // Refused as a move is, while the motor cannot move.
    std::int32_t code = 0;
    if (m_estop)
        code = NetErrors::MoveWhenEStopped;
    else if (!m_enabled || nodeState() != 3)
        code = NetErrors::MoveWhenNotEnabled;
    // Unlike a refused move, which comes back as a network error record, a refused test throws to
    // the caller.
    if (code)
        throw OutsideError(code, QStringLiteral("%1:%2").arg(m_spec.className, QLatin1String(run.name)),
                           NetErrors::ErrorText(code));
    std::string why;
    SimStimGen& gen = m_motor->stimGen();
    auto& errorMsg = gen.callbacks().errorMsg;
    // Borrows the generator's error callback for one call, to learn why a start failed. The old
    // callback is copied because the new one still forwards to it and errorMsg itself is about to
    // be overwritten.
    const auto saved = errorMsg;
    errorMsg = [&why, saved](bool on, const std::string& text) {
        if (on) why = text;
        if (saved) saved(on, text);
    };
    const bool started = gen.startTimed(run.type, run.amplitude, run.periodMs, run.durationMs);
    // The borrowed callback refers to the local variable why, so it has to be gone before this
    // method returns.
    errorMsg = saved;
    if (!started)
        throw OutsideError(NetErrors::InvalidMove,
                           QStringLiteral("%1:%2").arg(m_spec.className, QLatin1String(run.name)),
                           QString::fromStdString(why));
    m_log.append({LogEntry::Motion, 0, run.amplitude, QString::fromLatin1(run.name)});
    updateStatus();
}

// Goes through the model interface for both kinds of model and has no test for being enabled: the
// position can be redefined on a disabled motor.
void SimNode::addToPosition(double delta) {
    checkMotion("AddToPosition");
    m_log.append({LogEntry::Motion, 0, delta, QStringLiteral("AddToPosition")});
    m_model->shiftPosition(delta);
    updateStatus();
}

// The value goes to three places: the node's setting, the engine and P159. Outside the limits of
// P159 it still applies to moves while the parameter keeps its old value. Since setFromNode is
// used, the new value is shown but not committed.
void SimNode::setMoveAccel(double v) {
    checkMotion("MoveAccel");
    m_log.append({LogEntry::Motion, 0, v, QStringLiteral("MoveAccel")});
    m_moveAccel = v;
    if (m_motor) m_motor->setMoveAccel(v);
    if (ValueObj* p = param(159); p && v >= p->minValue() && v <= p->maxValue()) p->setFromNode(v);
}

// No parameter is updated here, and neither the reach test nor the log is involved, so this can be
// set on a node that does not answer.
void SimNode::setMoveDecel(double v) {
    m_moveDecel = v;
    if (m_motor) m_motor->setMoveDecel(v);
}

void SimNode::setMoveSetting3(double v) {
    m_moveSetting3 = v;
    if (m_motor) m_motor->setMoveSetting3(v);
}

void SimNode::setPosnMoveVel(double v) {
    checkMotion("PosnMoveVel");
    m_log.append({LogEntry::Motion, 0, v, QStringLiteral("PosnMoveVel")});
    m_posnMoveVel = v;
    if (m_motor) m_motor->setPosnMoveVel(v);
    if (ValueObj* p = param(161); p && v >= p->minValue() && v <= p->maxValue()) p->setFromNode(v);
}

// Swaps the motion model and brings the new one up to the node's present state. The order is
// parameters, then bindings and callbacks, then the enable, so the motor does not enable with
// default values or before the node can hear about it. A null model is ignored.
void SimNode::setModel(std::unique_ptr<SimNodeModel> model) {
    if (!model) return;
    m_model = std::move(model);
    // m_motor points into m_model and owns nothing, so the two have to change together.
    m_motor = m_model->motor();
    // Removes the hand of the former motor, if there was one, so that the API object has at most
    // one.
    delete HandTurnObj::of(m_api.get());
    if (m_motor) new SimHand(*this, m_api.get());
    // Hands over each parameter, including those the engine measures itself; SimMotorModel ignores
    // these, except that P103 restarts the RMS peak.
    for (const auto& v : m_params)
        m_model->paramWritten(v->Number(), v->raw());
    bindMotor();
    if (m_motor)
        syncMotorEnable();
    else
        m_model->setEnabled(m_enabled);
}

void SimNode::bindMotor() {
    m_motorAlerts = 0;
    if (!m_motor) {
        if (m_scope) m_scope->LiveAcq()->bindEngine(nullptr);
        if (m_stimGen) m_stimGen->bindEngine(nullptr);
        m_monitor->bindEngine(nullptr);
        return;
    }
    // The scope and the generator are made once and outlive a change of model. Pointers the
    // program already holds stay valid, and just the engine behind them changes.
    if (!m_scope) m_scope = std::make_unique<ScopeObj>();
    if (!m_stimGen) {
        m_stimGen = std::make_unique<StimGenObj>();
        m_stimGen->setNode(this);
        // Connected where the generator is made and not on each binding; otherwise every change of
        // model would add one more log entry per start or stop.
        QObject::connect(m_stimGen->RunMode(), &ValueObj::ValueChanged, m_stimGen.get(), [this](double mode) {
            m_log.append({LogEntry::Generator, 0, mode, {}});
        });
    }
    SimNetwork* net = m_hub->network();
    // The cast relies on a rule: a model whose motor() is not null must be a SimMotorModel. The
    // guard lets advanceMs go on with the remaining samples after a handler's error.
    static_cast<SimMotorModel*>(m_model.get())->setGuard([net](const std::function<void()>& fn) {
        net->guard("motor", fn);
    });
    // These settings live in the node and several of them have no parameter, so the loop in
    // setModel does not carry them over. Without these lines a new engine would start with its own
    // defaults for them.
    m_motor->setMoveAccel(m_moveAccel);
    m_motor->setMoveDecel(m_moveDecel);
    m_motor->setPosnMoveVel(m_posnMoveVel);
    m_motor->setMoveSetting3(m_moveSetting3);
    m_motor->setInputLine(1, m_inputA);
    m_motor->setInputLine(2, m_inputB);
    m_motor->setHardwareEnableInput(m_hwEnable);
    m_monitor->bindEngine(&m_motor->monitor());
    m_scope->LiveAcq()->bindEngine(&m_motor->acquisition());
    m_monitor->setAcquisition(m_scope->LiveAcq());
    m_stimGen->bindEngine(&m_motor->stimGen());

    auto& cb = m_motor->callbacks();
    cb.enableChanged = [this](bool) {
        // Asks the engine instead of using the argument, so the flag matches what isEnabled says
        // at this moment.
        m_enabled = m_motor->isEnabled();
        updateStatus();
    };
    cb.alertsChanged = [this](std::uint32_t alerts) { motorAlertsChanged(alerts); };
    cb.homingChanged = [this](bool homing, bool homed) {
        setField(Status::Homing181, homing);
        setField(Status::Homed181, homed);
        updateStatus();
    };
    cb.motionDetected = [this] {
        NetLib* lib = m_hub->network()->lib();
        // Emitted under the network's guard, so an error in a handler is reported there and does
        // not break off the engine's sample; the status update below still follows.
        m_hub->network()->guard("MotionDetected",
                                [&] { emit lib->DrvEvents()->MotionDetected(m_api.get(), 1); });
        updateStatus();
    };
}

// Combines the reasons for and against enabling into one request to the engine and must run after
// any of them changes. The program's own request stays in m_enableReq: when the power stage
// returns, for example, the motor enables again without being asked. The caller has to make sure
// that m_motor is set.
void SimNode::syncMotorEnable() {
    // The motor enables (after its own delay) while the request is on and nothing keeps it off.
    const bool allowed = m_enableReq && reachable() && !m_resetting && !shutdownLatched() && !m_powerStageOff;
    m_motor->setEnableRequest(allowed);
    m_enabled = m_motor->isEnabled();
}

void SimNode::motorAlertsChanged(std::uint32_t alerts) {
    // Only the bits that changed touch P175, so alerts latched by other causes stay.
    const std::uint32_t changed = alerts ^ m_motorAlerts;
    m_motorAlerts = alerts;
    // With the old bits 011 and the new bits 110 the difference is 101: the first alert is
    // cleared, the third is set, and the second, on both times, is not written again.
    for (const MotorAlert& a : kMotorAlerts)
        if (changed & a.bit) setField(175, QString::fromLatin1(a.field), (alerts & a.bit) ? 1 : 0);
    // Comes after the fields, because it reads P175 to see whether a shutdown is latched.
    syncMotorEnable();
    updateStatus();
}

void SimNode::advanceServo(double ms) {
    // The motor keeps running while its network is up, also without communication, so that the
    // events it has queued (a capture failure among them) still arrive.
    if (!m_motor || !m_online) return;
    // A stretch shorter than one servo sample is not lost: the model carries the rest over to the
    // next call.
    m_model->advanceMs(ms);
}

double SimNode::motorTimeMs() const {
    return m_motor ? m_motor->timeMs() : NodeBackend::motorTimeMs();
}

// Answers whether the network may let its servo timer sleep. A node without an engine moves on the
// tick, and an offline one does not move, so neither needs the timer.
bool SimNode::servoMayWait() const {
    if (!m_motor || !m_online) return true;
    SimMotor& m = *m_motor;
    // A capture armed for its trigger only keeps its pre-trigger history, sample by sample as
    // ever; once it triggers, its progress is reported as it fills.
    const SimAcquisition& acq = m.acquisition();
    // A running capture needs the timer unless it is armed and has no events waiting to be
    // delivered.
    if (acq.acqRunning() && (!acq.armed() || acq.hasPendingEvents())) return false;
    if (m.stimGen().running() || m.triggeredMovePending()) return false;
    if (!m.enableRequest() && !m.isEnabled()) return true;
    // A motor that is asked to enable but has not done so yet gives false here, because its enable
    // delay passes in servo samples. An enabled motor may wait once its move is done and settled.
    return m.isEnabled() && m.moveIsDone() && m.moveIsSettled();
}

void SimNode::turnByHand(double counts) {
    if (m_motor) m_motor->turnByHand(counts);
}

void SimNode::tuningCall(const QString& which) {
    m_log.append({LogEntry::Tuning, 0, 0, which});
}

// Stores the present values under the set's number and replaces an earlier set there. The sets are
// apart from the committed values, so a reset does not change them.
void SimNode::storeGains(int set) {
    QHash<int, double> gains;
    for (int n : kGainNumbers)
        if (ValueObj* v = param(n)) gains.insert(n, v->raw());
    m_gainSets.insert(set, gains);
}

void SimNode::recallGains(int set) {
    throwIfUnreachable("RecallGains");
    const auto it = m_gainSets.constFind(set);
    if (it == m_gainSets.cend())
        throw OutsideError(NetErrors::InvalidArgument, QStringLiteral("%1:RecallGains").arg(m_spec.className),
                           QStringLiteral("Tuning set %1 was not stored").arg(set));
    // The hash returns the gains in no fixed order, so nothing may depend on which of them is
    // written first.
    for (auto g = it->cbegin(); g != it->cend(); ++g)
        if (ValueObj* v = param(g.key())) v->writeRaw(g.value());
}

// ---- ticks and status -----------------------------------------------------

void SimNode::tick(double dtMs) {
    // The node's clock runs on even when the node cannot be reached; the rest of the tick is
    // skipped then.
    m_nowMs += dtMs;
    if (!reachable()) return;
    if (m_motor) {
        // The motor runs on the servo timer; the tick publishes its state.
        updateStatus();
        return;
    }
    // A due enable that is blocked by a latched shutdown, a reset or the power stage is not
    // dropped. The due time stays, and the first tick without the obstacle enables.
    if (m_enableReq && !m_enabled && m_enableDueMs >= 0 && m_nowMs >= m_enableDueMs && !shutdownLatched() &&
        !m_resetting && !m_powerStageOff) {
        m_enabled = true;
        m_enableDueMs = -1;
        m_model->setEnabled(true);
    }
    m_model->advanceMs(dtMs);
    // Following error beyond the tracking limit latches the alert and disables.
    if (m_enabled) {
        const double limit = param(23) ? param(23)->raw() : 0;
        // With a limit of 100, a commanded 1000 and a measured 880 differ by 120 and trip it;
        // exactly 100 would not. A limit of zero, or no P23, turns the check off.
        if (limit > 0 && std::fabs(m_model->commandedPosition() - m_model->position()) > limit) {
            param(175)->setBitsFromNode(0, 1, 1);
            // The request stays on but no enable is pending any more, so clearing the alert does
            // not restart the simple model. The request has to go off and on again.
            m_enabled = false;
            m_model->setEnabled(false);
        }
    }
    updateStatus();
}

std::pair<bool, bool> SimNode::effectiveInputs() const {
    // The input bits of P406 replace the wired lines only when both source fields of P405 are set;
    // with one of them set, both inputs still come from the lines.
    if ((fieldOf(Status::InputASource405) && fieldOf(Status::InputBSource405)))
        return {fieldOf(Status::InputA406) != 0, fieldOf(Status::InputB406) != 0};
    return {m_inputA, m_inputB};
}

void SimNode::setField(int number, const QString& field, std::uint64_t v) {
    ValueObj* p = param(number);
    if (!p) return;
    if (FieldObj* f = p->Field(field)) p->setBitsFromNode(f->BitPosition(), f->BitWidth(), v);
}

// Finds a status field through a cache, because an update touches dozens of them and a lookup by
// name each time would be slow. The first call fills the whole table, with null for fields this
// node class lacks. The assertion checks that the table and the enum have the same length, but not
// that their order agrees, so a new field must go to the same place in both.
FieldObj* SimNode::statusField(Status field) const {
    static_assert(std::size(kStatusFields) == static_cast<std::size_t>(Status::Count));
    if (!m_statusFieldsFound) {
        for (std::size_t i = 0; i < m_statusFields.size(); ++i) {
            const ValueObj* p = param(kStatusFields[i].number);
            m_statusFields[i] = p ? p->Field(QString::fromLatin1(kStatusFields[i].name)) : nullptr;
        }
        m_statusFieldsFound = true;
    }
    return m_statusFields[static_cast<std::size_t>(field)];
}

void SimNode::setField(Status field, std::uint64_t v) {
    if (FieldObj* f = statusField(field)) f->owner()->setBitsFromNode(f->BitPosition(), f->BitWidth(), v);
}

std::uint64_t SimNode::fieldOf(Status field) const {
    const FieldObj* f = statusField(field);
    // A missing field reads as 0, which callers cannot tell from a cleared one.
    return f ? static_cast<std::uint64_t>(f->FieldVal()) : 0;
}

void SimNode::setWarning(Status field, bool modelOn) {
    // A warning shows if the model raises it or forceWarning holds it. The test for an empty set
    // comes first, so that the usual update does not build a string for each warning.
    const bool held =
        !m_forcedWarnings.isEmpty() &&
        m_forcedWarnings.contains(QString::fromLatin1(kStatusFields[static_cast<std::size_t>(field)].name));
    setField(field, (modelOn || held) ? 1 : 0);
}

// Records what a reset will restore and steps the revision only on a change. Comparing the bytes
// differs from == in two cases: 0.0 and -0.0 count as different, and a NaN equals the same NaN, so
// writing it again does not step the revision each time.
void SimNode::keepValue(int number, double value) {
    const auto it = m_committed.constFind(number);
    // The same number, bit for bit, changes nothing that is kept.
    if (it != m_committed.cend() && std::memcmp(&*it, &value, sizeof value) == 0) return;
    m_committed.insert(number, value);
    m_keptRevision = nextKeptRevision();
}

void SimNode::keepText(int number, const QString& text) {
    const auto it = m_committedText.constFind(number);
    if (it != m_committedText.cend() && *it == text) return;
    m_committedText.insert(number, text);
    m_keptRevision = nextKeptRevision();
}

std::uint64_t SimNode::fieldOf(int number, const QString& field) const {
    ValueObj* p = param(number);
    FieldObj* f = p ? p->Field(field) : nullptr;
    return f ? static_cast<std::uint64_t>(f->FieldVal()) : 0;
}

void SimNode::setValue(int number, double v) {
    if (ValueObj* p = param(number)) p->setFromNode(v);
}

// Publishes the model's state in the parameters and then raises the events for a changed enable or
// state. An unreachable node keeps its last values in the parameters, but its state is still
// compared, which is how the program hears of the change to 0.
void SimNode::updateStatus() {
    // Setting a field can lead back here through a handler or a callback; the nested call returns
    // and the outer one finishes the job.
    if (m_inStatusUpdate) return;
    m_inStatusUpdate = true;
    NetLib* lib = m_hub->network()->lib();
    if (reachable() && m_motor) {
        updateMotorStatus();
    } else if (reachable()) {
        const auto [inA, inB] = effectiveInputs();
        const bool moving = !m_model->moveDone() || std::fabs(m_model->velocity()) > 0;
        publishRequestFields();
        setField(Status::MoveDone181, m_model->moveDone());
        setField(Status::AmpDisabled181, !m_enabled);
        setField(Status::EnableReq181, m_enableReq);
        setField(Status::InA181, inA);
        setField(Status::InB181, inB);
        setField(Status::InMotion180, moving ? 1 : 0);
        setField(Status::AmpDisabled180, !m_enabled);
        setField(Status::ShutdownState180, shutdownLatched());
        setField(Status::InA180, inA);
        setField(Status::InB180, inB);
        setField(Status::UserStop175, m_estop);
        // Positions are published in whole counts, 12.6 as 13, while the velocities keep their
        // fraction.
        setValue(67, std::round(m_model->commandedPosition()));
        setValue(68, std::round(m_model->position()));
        setValue(69, m_model->commandedVelocity());
        setValue(70, m_model->velocity());
        setValue(71, m_model->rmsLevel());
    }
    // Comes after the fields above, since publishRequestFields computes Alert Present from P175
    // and would otherwise overwrite the flag set here with the older result.
    if (reachable()) latchBusBelowOperatingVoltage();
    const int state = nodeState();
    const bool stateChanged = state != m_lastState;
    const bool enableChanged = m_enabled != m_lastEnabled;
    // The new state is remembered and the nesting flag released before any event goes out. A
    // handler may therefore command the node, and the update this causes runs in full without
    // raising the same event twice.
    m_lastState = state;
    m_lastEnabled = m_enabled;
    m_inStatusUpdate = false;
    if (enableChanged)
        m_hub->network()->guard("EnableChanged",
                                [&] { emit lib->DrvEvents()->EnableChanged(m_api.get(), m_enabled); });
    if (stateChanged)
        m_hub->network()->guard("DriveStateChange",
                                [&] { emit lib->DrvEvents()->DriveStateChange(m_api.get()); });
}

void SimNode::latchBusBelowOperatingVoltage() {
    // Raised on every update while the measured bus (P74) is below the minimum operating voltage
    // (P456); like the other alerts it stays until the alerts are cleared or the node resets.
    const ValueObj* bus = param(74);
    const ValueObj* minimum = param(456);
    // A bus exactly at the minimum is not low. The last test leaves an alert that is already
    // latched alone.
    if (!bus || !minimum || bus->raw() >= minimum->raw() || fieldOf(Status::BusBelowOperatingVoltage175)) return;
    setField(Status::BusBelowOperatingVoltage175, 1);
    setField(Status::AlertPresent181, 1);
}

// The request and input fields both kinds of model publish alike.
void SimNode::publishRequestFields() {
    // P407 and P265 both show the one request flag, whichever of them the program wrote.
    setField(Status::EnableReq407, m_enableReq);
    setField(Status::EnableOrOverride265, m_enableReq);
    setField(Status::InA35, m_inputA);
    setField(Status::InB35, m_inputB);
    setField(Status::EnableReq35, m_hwEnable);
    setField(Status::NotReady181, m_resetting);
    setField(Status::AlertPresent181, alertPresent());
    setField(Status::HwFailure181, fieldOf(Status::HwFailure175) != 0);
}

void SimNode::updateMotorStatus() {
    // One snapshot feeds the fields below, so that they describe the same moment of the motor.
    const SimMotor::Status st = m_motor->status();
    m_enabled = st.enabled;
    publishRequestFields();
    setField(Status::MoveDone181, st.moveDone);
    setField(Status::Homing181, st.homing);
    setField(Status::Homed181, st.homed);
    setField(Status::AmpDisabled181, !st.enabled);
    setField(Status::EnableReq181, m_enableReq);
    setField(Status::InA181, st.inputA);
    setField(Status::InB181, st.inputB);
    setField(Status::InPosLimit149, st.inPositiveLimit);
    setField(Status::InNegLimit149, st.inNegativeLimit);
    setField(Status::AtHome149, st.atHome);
    setField(Status::InMotion180, st.inMotion ? 1 : 0);
    setField(Status::AmpDisabled180, !st.enabled);
    setField(Status::ShutdownState180, shutdownLatched());
    setField(Status::InA180, st.inputA);
    setField(Status::InB180, st.inputB);
    // The accumulating limit flags latch what P149 shows live.
    if (st.inPositiveLimit) setField(Status::InPosLimit180, 1);
    if (st.inNegativeLimit) setField(Status::InNegLimit180, 1);
    // Compares counts and not a flag, so a trigger that came and went between two updates is still
    // noticed. Several triggers in between set the field once.
    if (m_motor->triggerCount() != m_triggersSeen) {
        m_triggersSeen = m_motor->triggerCount();
        setField(Status::TriggerDetected180, 1);
    }
    setWarning(Status::TrqSat178, st.torqueSaturated);
    setWarning(Status::VoltSat178, st.voltageSaturated);
    setWarning(Status::Overspeed178, st.overspeed);
    setWarning(Status::DriveHot178, st.driveHot);
    // A node without P426 has no threshold, and its stator warning then depends on forceWarning
    // alone.
    setWarning(Status::StatorHot178, param(426) && m_motor->statorTempC() > param(426)->raw());
    setField(Status::UserStop175, m_estop || (m_motorAlerts & SimMotor::AlertUserStop));
    setValue(67, m_motor->param(67));
    setValue(68, m_motor->param(68));
    setValue(69, m_motor->param(69));
    setValue(70, m_motor->param(70));
    // Together with 67 to 70 above these are the numbers in SimMotorModel::isMeasuredParam, and
    // the two lists must agree. A number listed just there would no longer reach the engine and
    // would not be refreshed here either.
    for (int n : {71, 74, 103, 425, 433, 449, 33, 112, 165, 212})
        setValue(n, m_motor->param(n));
}

// ---- test hooks -----------------------------------------------------------

void SimNode::failRead(int number, std::int32_t code) {
    // The fault stays until clearFaults; setting another code for the same number replaces it.
    m_readFaults.insert(number, code);
}

void SimNode::failWrite(int number, std::int32_t code) {
    m_writeFaults.insert(number, code);
}

void SimNode::failMotion(const QString& command, std::int32_t code) {
    m_motionFaults.insert(command, code);
}

void SimNode::clearFaults() {
    m_readFaults.clear();
    m_writeFaults.clear();
    m_motionFaults.clear();
}

// Models a node that no longer talks while its network stays up: m_online is not changed. The
// enable request is dropped, so the node is disabled when the communication returns.
void SimNode::setCommLost(bool lost) {
    if (lost == m_commLost) return;
    m_commLost = lost;
    if (lost) {
        m_enabled = false;
        m_enableReq = false;
        m_model->setEnabled(false);
        if (m_motor)
            m_motor->acquisition().reportError(NetErrors::NodeNotResponding,
                                               "Communication with the node was lost");
    }
    updateStatus();
}

// The work is done when the power goes: the E-stop, the enable and the model's state are cleared
// and the committed values put back. Switching on again just lifts the flag and publishes the
// state.
void SimNode::setPoweredOff(bool off) {
    if (off == m_poweredOff) return;
    m_poweredOff = off;
    if (off) {
        m_enabled = false;
        m_enableReq = false;
        m_estop = false;
        m_model->setEnabled(false);
        m_model->reset();
        m_motorAlerts = 0;
        restoreCommitted(); // power returns with the committed values
    }
    updateStatus();
}

void SimNode::setInputs(bool a, bool b) {
    // The lines are remembered in the node as well, so that bindMotor can give them to an engine
    // that is set later.
    m_inputA = a;
    m_inputB = b;
    if (m_motor) {
        m_motor->setInputLine(1, a);
        m_motor->setInputLine(2, b);
    }
    updateStatus();
}

void SimNode::setPowerStageOff(bool off) {
    m_powerStageOff = off;
    if (m_motor) syncMotorEnable();
    updateStatus();
}

void SimNode::setHardwareEnable(bool on) {
    m_hwEnable = on;
    if (m_motor) m_motor->setHardwareEnableInput(on);
    updateStatus();
}

// Sets an alert as if the node had raised it and returns false if P175 has no field of that name.
// The motor or model is disabled only if the alert lies in the bytes shutdownLatched looks at;
// others are shown and the motion goes on.
bool SimNode::latchAlert(const QString& fieldName) {
    ValueObj* alerts = param(175);
    FieldObj* f = alerts ? alerts->Field(fieldName) : nullptr;
    if (!f) return false;
    alerts->setBitsFromNode(f->BitPosition(), f->BitWidth(), 1);
    if (m_motor) {
        syncMotorEnable();
    } else if (shutdownLatched() && m_enabled) {
        m_enabled = false;
        m_model->setEnabled(false);
    }
    updateStatus();
    return true;
}

bool SimNode::latchHardwareFailure() {
    return latchAlert(QStringLiteral("Hardware Failure"));
}

bool SimNode::forceWarning(const QString& fieldName, bool on) {
    ValueObj* warnings = param(178);
    // An unknown warning is refused before anything is stored, so the set of held warnings
    // contains just names that P178 has.
    if (!warnings || !warnings->Field(fieldName)) return false;
    if (on)
        m_forcedWarnings.insert(fieldName);
    else
        m_forcedWarnings.remove(fieldName);
    // The physical model republishes its warnings with the held ones; a node
    // without it has nothing else that sets them.
    if (m_motor)
        updateStatus();
    else
        setField(178, fieldName, on ? 1 : 0);
    return true;
}

// ---- value backend --------------------------------------------------------

int SimNode::accessLevel() const {
    return m_lock->Level();
}

// Refuses a write by throwing, before the value changes. The order decides which error the program
// sees: no answer first, then an error set with failWrite, then the rule for P171.
void SimNode::checkWrite(const ValueObj& v, double newValue) {
    const QString source = QStringLiteral("%1:%2").arg(m_spec.className, v.ParamName());
    if (!reachable())
        throw OutsideError(NetErrors::NodeNotResponding, source,
                           NetErrors::ErrorText(NetErrors::NodeNotResponding));
    if (const auto it = m_writeFaults.constFind(v.Number()); it != m_writeFaults.cend())
        throw OutsideError(it.value(), source, NetErrors::ErrorText(it.value()));
    if (v.Number() == 171 && m_enabled) {
        const FieldObj* mode = v.Field(QStringLiteral("Operational Mode"));
        const std::uint64_t next =
            (static_cast<std::uint64_t>(std::llround(newValue)) >> mode->BitPosition()) & mode->mask();
        // While enabled, only a change of the Operational Mode is refused; the other fields of
        // P171 can be written. If the field began at bit 4 and had the mask 7, a new value of 0x25
        // would give mode 2 to compare.
        if (static_cast<std::int64_t>(next) != mode->FieldVal())
            throw OutsideError(NetErrors::FieldWriteRefused, source,
                               NetErrors::ErrorText(NetErrors::FieldWriteRefused));
    }
}

void SimNode::deriveFoldbackSources() {
    // The input conditions of the torque-limit values name the fold-back sources:
    // 564 (CCW) gives 401, 565 (CW) gives 402, and 390 enables each direction
    // that has a source. The node derives them itself, so nothing is logged as a
    // write of the program.
    auto sourcesOf = [this](int condition, int target) -> double {
        ValueObj* cond = param(condition);
        ValueObj* src = param(target);
        if (!cond || !src) return 0;
        const auto bits = static_cast<std::uint64_t>(std::llround(cond->raw()));
        std::uint64_t out = 0;
        const std::pair<std::uint64_t, const char*> map[] = {
            {0x40, "Input A"}, {0x100, "Not Input A"}, {0x80, "Input B"}, {0x200, "Not Input B"}};
        // Translates each condition bit into the source field of that name: a condition of 0x240
        // holds 0x40 and 0x200 and selects "Input A" and "Not Input B". A field the target lacks
        // is skipped.
        for (const auto& [mask, name] : map)
            if (FieldObj* f = src->Field(QString::fromLatin1(name)); f && (bits & mask))
                out |= std::uint64_t(1) << f->BitPosition();
        // These three calls do what valueWritten does for a program's write: show the value, keep
        // it and tell the model. The log and the change counter are left out.
        src->setFromNode(double(out));
        keepValue(target, double(out));
        m_model->paramWritten(target, double(out));
        return double(out);
    };
    const double pos = sourcesOf(564, 401);
    const double neg = sourcesOf(565, 402);
    if (ValueObj* actions = param(390)) {
        auto bits = static_cast<std::uint64_t>(std::llround(actions->raw()));
        for (const auto& [name, on] : {std::pair{"+ Foldback", pos != 0}, std::pair{"- Foldback", neg != 0}})
            if (FieldObj* f = actions->Field(QString::fromLatin1(name))) {
                const std::uint64_t bit = std::uint64_t(1) << f->BitPosition();
                // Changes just the two fold-back bits and leaves the other actions in P390 alone.
                // If P401 has a source and P402 has none, "+ Foldback" is set and "- Foldback"
                // cleared.
                bits = on ? (bits | bit) : (bits & ~bit);
            }
        actions->setFromNode(double(bits));
        keepValue(390, double(bits));
        m_model->paramWritten(390, double(bits));
    }
}

// Runs after the value object already holds the new value; old is what it held before. Side
// effects come first, then the model, then the keeping, the modified mark and the change counter.
void SimNode::valueWritten(ValueObj& v, double old) {
    const int n = v.Number();
    const double value = v.raw();
    m_log.append({LogEntry::Write, n, value, {}});
    switch (n) {
    case 407:
        // The request is taken from the one field, so other bits written to P407 do not enable
        // anything.
        setEnableReq(fieldOf(Status::EnableReq407) != 0);
        break;
    case 265:
        setEnableReq(fieldOf(Status::EnableOrOverride265) != 0);
        break;
    case 268:
        applyUnits();
        break;
    case 159:
        m_moveAccel = value;
        break;
    case 161:
        m_posnMoveVel = value;
        break;
    case 405:
    case 406:
        updateStatus();
        break;
    case 564:
    case 565:
        deriveFoldbackSources();
        break;
    default:
        break;
    }
    m_model->paramWritten(n, value);
    // Volatile parameters end here: they are not kept, do not mark the configuration as modified
    // and do not count as a change.
    if (v.IsVolatile()) return;
    const bool optimizerRunning = fieldOf(168, QStringLiteral("Optimizer Running")) != 0;
    // While the optimizer runs, tuning values take effect but are not kept, so a reset returns to
    // the tuning from before the run.
    if (!(optimizerRunning && ParamTable::isTuningParam(n))) {
        if (v.isTextValue())
            keepText(n, v.textValue());
        else
            keepValue(n, value);
    }
    // A write to the change counter itself stands as written; counting it would turn a written 10
    // into 11 at once.
    if (n == 58) return;
    // The counter counts every non-volatile write; only a real change of the configuration a
    // motor file holds makes it modified: not the enable request, nor a setting written again
    // with the value it had.
    if (MotorFile::inFile(v) && (v.isTextValue() || value != old)) setConfigState(m_configFile, true);
    if (ValueObj* counter = param(58)) {
        // setFromNode does not come back to this method, so the counter does not count its own
        // step.
        counter->setFromNode(counter->raw() + 1);
        keepValue(58, counter->raw());
    }
}

// Reports failure through the returned code, 0 for success, and does not throw. The read is logged
// even if it fails, and a volatile value is refreshed from the model before the caller looks at
// it.
std::int32_t SimNode::reread(ValueObj& v) {
    m_log.append({LogEntry::Read, v.Number(), 0, {}});
    if (!reachable()) return NetErrors::NodeNotResponding;
    if (const auto it = m_readFaults.constFind(v.Number()); it != m_readFaults.cend()) return it.value();
    if (v.IsVolatile()) updateStatus();
    return 0;
}

// Changes only what is kept: the shown value and the model stay as they are until a reset or a
// loss of power brings the committed value into force.
void SimNode::commit(ValueObj& v, double value) {
    throwIfUnreachable("CommitValue");
    m_log.append({LogEntry::Commit, v.Number(), value, {}});
    keepValue(v.Number(), value);
}

// Answers through done, with a text that says why the values cannot be kept or with an empty one.
// Without a store there is nothing to wait for and done runs at once; with one, the callback is
// handed over and the store decides when to call it.
void SimNode::keepCommitted(KeptAnswer done) {
    if (!reachable()) return done(QStringLiteral("the node does not answer"));
    if (m_inBootLoader || bootLoaderOnly()) return done(QStringLiteral("the node runs only its boot loader"));
    if (hasNextSetup())
        return done(QStringLiteral("the node's firmware was written and its network has not restarted"));
    SimStateStore* store = m_hub->network() ? m_hub->network()->stateStore() : nullptr;
    if (!store) return done({});
    store->whenKept(std::move(done));
}

std::optional<double> SimNode::keptValue(const ValueObj& v) const {
    if (!reachable() || v.IsVolatile() || v.isTextValue()) return std::nullopt;
    const auto it = m_committed.constFind(v.Number());
    if (it == m_committed.cend()) return std::nullopt;
    return *it;
}

void SimNode::applyUnits() {
    // Velocities show in counts/s (P268 = 1) or RPM (0).
    const bool rpm = param(268) && param(268)->raw() == 0;
    // At 8000 counts per turn the scale is 60 / 8000 = 0.0075, so 4000 counts/s show as 30 RPM.
    // The lower bound of 1 avoids a division by zero. Just the display changes; the raw values
    // stay in counts/s.
    const double countsPerRev = param(18) ? std::max(1.0, param(18)->raw()) : 8000.0;
    for (const auto& v : m_params) {
        const ParamDef* d = ParamTable::find(m_spec.className, v->Number());
        if (d && d->velocity)
            v->setDisplayScale(rpm ? 60.0 / countsPerRev : 1.0, rpm ? QStringLiteral("RPM") : d->units);
    }
}

// ---- configuration files ----------------------------------------------------

void SimNode::setConfigSaved(const QString& nameWithoutExtension) {
    setConfigState(nameWithoutExtension, false);
}

// Belongs after the values have been restored: writes that go through valueWritten step P58 and
// can set the modified mark, which would spoil what is set here.
void SimNode::restoreFileState(const QString& name, bool modified, double changeCounter) {
    setConfigState(name, modified);
    if (ValueObj* counter = param(58)) {
        counter->setFromNode(changeCounter);
        keepValue(58, changeCounter);
    }
}

// Gives a value from a file the same treatment as a program's write: the log, the model, the kept
// values and the change counter. With check off neither test runs, so even the refusals of
// checkWrite do not apply.
void SimNode::writeFromFile(ValueObj& v, double value, const QString& text, bool isText, bool check) {
    if (check) {
        // A text has no number to test, so the present raw value stands in and the tests judge the
        // parameter and the node's state.
        vetNodeWrite(v, isText ? v.raw() : value);
        checkWrite(v, isText ? v.raw() : value);
    }
    // Has to be read before the value is set, because valueWritten compares it with the new one to
    // decide whether the configuration was modified.
    const double old = v.raw();
    if (isText)
        v.setTextFromNode(text);
    else
        v.setFromNode(value);
    valueWritten(v, old);
}

void SimNode::loadConfigFile(const QString& path, bool check, const UserEdit* user) {
    MotorFile::load(*this, path, check, user);
}

QString SimNode::loadRefusal(const QString& path) {
    return MotorFile::loadRefusal(*this, path);
}

QString SimNode::resetRefusal() {
    return MotorFile::resetRefusal(*this);
}

void SimNode::saveConfigFile(const QString& path, bool check) {
    MotorFile::save(*this, path, check);
}

void SimNode::resetConfig() {
    MotorFile::resetToDefaults(*this);
}

} // namespace netlib::sim
