/*
 * Gives callers one object per drive node and passes nearly every call straight to its
 * NodeBackend, which holds the node's state. Logic of its own is limited to unit conversion, state
 * texts, refusals thrown as OutsideError, and the wait for a node to confirm that its settings are
 * kept. Configuration files and report data are reached through helper objects that the backend
 * supplies. Default bodies for some NodeBackend methods are here too, so a backend without those
 * features still answers in a defined way.
 */
#include "netlib/api/PhysDriveObj.h"

#include "netlib/api/ConfigFileBackend.h"
#include "netlib/api/DriveInfoObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NodeBackend.h"
#include "netlib/api/NodeStateXml.h"
#include "netlib/api/NodeReportSource.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "platform/Clock.h"
#include "platform/TickGuard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace netlib {

namespace {

// Never returns, so callers can use it as a guard and carry on as if the feature were present. The
// source part of the error uses the node's own class name.
[[noreturn]] void notAvailable(const PhysDriveObj* node, const char* member) {
    throw OutsideError(NetErrors::NotAvailable,
                       QStringLiteral("%1:%2").arg(node->typeName(), QLatin1String(member)),
                       QStringLiteral("%1 is not available on this node").arg(QLatin1String(member)));
}

// Indexed directly by the node state, 0 to 26, so the order is fixed and the "State n" entries
// must stay to hold their places. State 21, for example, reads "Hardware Failure".
const char* const kStateTexts[] = {
    "No Communication",  "Disabled",  "Enabling", "Ready",    "E-Stopped",    "State 5",  "State 6",
    "Updating Firmware", "Resetting", "State 9",  "Shutdown", "Node Stopped", "Moving",   "In Position",
    "State 14",          "State 15",  "State 16", "Enabled",  "State 18",     "State 19", "Enabled",
    "Hardware Failure",  "State 22",  "Enabled",  "State 24", "State 25",     "State 26"};

} // namespace

// The node must not be null, since the methods use it without checking.
PhysDriveObj::PhysDriveObj(NodeBackend* node) : m_node(node) {
}

PhysDriveObj::~PhysDriveObj() = default;

// The name comes from the backend's identity, not from the C++ class. It appears in error sources
// and also decides whether ParamValue is allowed.
QString PhysDriveObj::typeName() const {
    return m_node->identity().className;
}

bool PhysDriveObj::ParamExists(int number) const {
    return m_node->param(number) != nullptr;
}

// Throws for an unsupported number and so never returns null. Callers that only want to probe
// should ask ParamExists first.
ValueObj* PhysDriveObj::Param(int number) const {
    ValueObj* v = m_node->param(number);
    if (!v)
        throw OutsideError(NetErrors::ParamMissing, QStringLiteral("%1:Param").arg(typeName()),
                           QStringLiteral("Parameter %1 not supported").arg(number));
    return v;
}

const NetList<ValueObj>& PhysDriveObj::ParamsByName() const {
    return m_node->paramsByName();
}

// Unlike Param, this returns null when the node lacks the parameter, so callers must check.
ValueObj* PhysDriveObj::PositionParam() const {
    return m_node->param(68);
}

ValueObj* PhysDriveObj::VelocityParam() const {
    return m_node->param(70);
}

// Takes delta in display units and passes raw units on: at a display scale of 0.001, a delta of
// 2.5 becomes 2500. Without a position parameter the scale is 1 and delta goes through unchanged.
void PhysDriveObj::AdjustPosition(double delta) {
    const double scale = PositionParam() ? PositionParam()->displayScale() : 1.0;
    m_node->addToPosition(delta / scale);
}

int PhysDriveObj::NodeType() const {
    return m_node->identity().nodeType;
}

int PhysDriveObj::NodeNumber() const {
    return m_node->address();
}

QString PhysDriveObj::UserID() const {
    return m_node->userId();
}

void PhysDriveObj::setUserID(const QString& id) {
    m_node->setUserId(id);
}

std::uint32_t PhysDriveObj::FirmwareVersion() const {
    return m_node->identity().firmware;
}

QString PhysDriveObj::FirmwareVersionText() const {
    return m_node->identity().firmwareChip;
}

QString PhysDriveObj::FirmwareRevision() const {
    return m_node->identity().firmwareText;
}

QString PhysDriveObj::HardwareID() const {
    return m_node->identity().hardwareId;
}

QString PhysDriveObj::ModelText() const {
    return m_node->identity().modelText;
}

DriveInfoObj* PhysDriveObj::DriveInfo() const {
    return m_node->driveInfo();
}

QString PhysDriveObj::ConfigFileName() const {
    return m_node->configFileName();
}

void PhysDriveObj::setConfigFileName(const QString& path) {
    m_node->setConfigFileName(path);
}

bool PhysDriveObj::ConfigModified() const {
    return m_node->configModified();
}

int PhysDriveObj::NodeState() const {
    return m_node->nodeState();
}

bool PhysDriveObj::EnableReq() const {
    return m_node->enableReq();
}

void PhysDriveObj::setEnableReq(bool on) {
    m_node->setEnableReq(on);
}

bool PhysDriveObj::IsEnabled() const {
    return m_node->isEnabled();
}

bool PhysDriveObj::IsReady() const {
    return m_node->isReady();
}

bool PhysDriveObj::IsOnline() const {
    return m_node->reachable();
}

// States outside the table, including negative ones, get a generic text instead of an out-of-range
// read: 27 gives "State 27".
QString PhysDriveObj::OnlineStateText() const {
    const int s = NodeState();
    return s >= 0 && s < static_cast<int>(std::size(kStateTexts)) ? QString::fromLatin1(kStateTexts[s])
                                                                  : QStringLiteral("State %1").arg(s);
}

bool PhysDriveObj::AlertPresent() const {
    return m_node->alertPresent();
}

void PhysDriveObj::ClearNodeAlerts() {
    m_node->clearAlerts();
}

void PhysDriveObj::ClearShutdown() {
    m_node->clearShutdown();
}

void PhysDriveObj::ResetNode() {
    m_node->requestReset();
}

void PhysDriveObj::ResetAllNodes() {
    m_node->resetAllNodes();
}

int PhysDriveObj::TreeState() const {
    return m_node->treeState();
}

void PhysDriveObj::setTreeState(int state) {
    m_node->setTreeState(state);
}

LockLevelObj* PhysDriveObj::NodeLockLevel() const {
    return m_node->lockLevel();
}

// Reads the level through the backend's lock object, which therefore has to exist on every node
// this is called for.
int PhysDriveObj::NodeAccessMode() const {
    return m_node->lockLevel()->Level();
}

NetAdapter* PhysDriveObj::Adapter() const {
    return m_node->adapter();
}

bool PhysDriveObj::UpdatingFirmware() const {
    return m_node->updatingFirmware();
}

// The flag is set before the status update, so that the update runs with the new setting in place.
void PhysDriveObj::setUpdatingFirmware(bool on) {
    m_node->setUpdatingFirmware(on);
    m_node->updateStatus();
}

MotionObj* PhysDriveObj::Motion() const {
    return m_node->motion();
}

ScopeObj* PhysDriveObj::Scope() const {
    return m_node->scope();
}

StimGenObj* PhysDriveObj::StimGen() const {
    return m_node->stimGen();
}

// Null tells the caller that the node has no stimulus generator, which differs from a generator
// with an empty list. The list stays the backend's.
const NetList<ValNumObj>* PhysDriveObj::StimTypeList() const {
    return m_node->stimGen() ? &m_node->stimTypes() : nullptr;
}

// The port number is ignored; every index gives the same port.
MonitorPortObj* PhysDriveObj::MonitorPort(int) const {
    return m_node->monitorPort();
}

const NetList<ValNumObj>& PhysDriveObj::MonitorVariables() const {
    return m_node->monitorVariables();
}

const NetList<ValNumObj>& PhysDriveObj::MonitorFilters() const {
    return m_node->monitorFilters();
}

void PhysDriveObj::StoreGains(int set) {
    m_node->storeGains(set);
}

void PhysDriveObj::RecallGains(int set) {
    m_node->recallGains(set);
}

bool PhysDriveObj::GainSetStored(int set) const {
    return m_node->gainSetStored(set);
}

void PhysDriveObj::TuneSync() {
    // no effect the tuner can see, but like every call it needs a node that answers
    if (!IsOnline())
        throw OutsideError(NetErrors::NodeNotResponding, QStringLiteral("%1:TuneSync").arg(typeName()),
                           NetErrors::ErrorText(NetErrors::NodeNotResponding));
    m_node->tuningCall(QStringLiteral("TuneSync"));
}

// Checks the connection first, as TuneSync does, so an unreachable node throws and the backend
// never receives the call.
void PhysDriveObj::TuningDone() {
    if (!IsOnline())
        throw OutsideError(NetErrors::NodeNotResponding, QStringLiteral("%1:TuningDone").arg(typeName()),
                           NetErrors::ErrorText(NetErrors::NodeNotResponding));
    m_node->tuningCall(QStringLiteral("TuningDone"));
}

void PhysDriveObj::StartKvTune() {
    m_node->startNodeTest(NodeBackend::NodeTest::KvTune);
}

void PhysDriveObj::StartKpTune() {
    m_node->startNodeTest(NodeBackend::NodeTest::KpTune);
}

void PhysDriveObj::StartStepResponse() {
    m_node->startNodeTest(NodeBackend::NodeTest::StepResponse);
}

// The null pointer marks a load that is not a user's edit; the overload below passes the edit on.
void PhysDriveObj::LoadConfigFile(const QString& path, bool check) {
    configFiles().loadConfigFile(path, check, nullptr);
}

void PhysDriveObj::LoadConfigFile(const QString& path, bool check, const UserEdit& user) {
    configFiles().loadConfigFile(path, check, &user);
}

// On a node without configuration file support this throws as well, rather than returning the
// refusal as text.
QString PhysDriveObj::LoadConfigRefusal(const QString& path) {
    return configFiles().loadRefusal(path);
}

void PhysDriveObj::SaveConfigFile(const QString& path, bool check) {
    configFiles().saveConfigFile(path, check);
}

void PhysDriveObj::ExportStateXML(const QString& path) {
    NodeStateXml::write(*this, path);
}

void PhysDriveObj::ResetConfig() {
    configFiles().resetConfig();
}

// Common entry for the configuration file methods, turning a missing backend object into a
// NotAvailable error, so they can use the reference without a check.
ConfigFileBackend& PhysDriveObj::configFiles() const {
    ConfigFileBackend* files = m_node->configFiles();
    if (!files) notAvailable(this, "configuration files");
    return *files;
}

// Default for backends that cannot confirm storage. It answers at once, within the call, with a
// fault text, so a waiting caller fails promptly instead of running into its timeout.
void NodeBackend::keepCommitted(KeptAnswer done) {
    done(QStringLiteral("the node cannot tell whether it keeps its settings"));
}

// Returns the fault text the node reports, or a "did not answer" text once the time is up. It
// blocks its caller in one of two ways: on a condition variable where no event loop may run,
// otherwise in a local event loop that keeps the application responsive. Code run by that loop may
// call back into this object before the wait returns.
QString PhysDriveObj::WaitCommittedKept(double timeoutMs) {
    // The answer may come from any thread, during keepCommitted or after it, or after this wait has
    // given up (it then finds nobody waiting).
    struct Answer {
        std::mutex mutex;
        std::condition_variable came;
        bool done = false;
        QString fault;
        // Set only while the local loop can be quit, and read and changed under the mutex, so that
        // an answer never reaches a loop that has been destroyed.
        QEventLoop* loop = nullptr;
    };
    // Shared with the callback, which may outlive this call; a late answer then writes to memory
    // that still exists.
    const auto answer = std::make_shared<Answer>();
    // The mutex must not be held here, because the backend may answer inside the call and the
    // callback takes the same lock.
    m_node->keepCommitted([answer](const QString& fault) {
        const std::lock_guard<std::mutex> lock(answer->mutex);
        // Only the first answer counts; later ones are dropped.
        if (answer->done) return;
        answer->done = true;
        answer->fault = fault;
        answer->came.notify_all();
        // The callback may run on another thread, so the quit is queued to the loop's own thread.
        // If it is posted before exec starts, it stays pending and ends the loop once it runs.
        if (answer->loop) QMetaObject::invokeMethod(answer->loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Negative times count as zero and fractions of a millisecond are cut off. A timeout of 2500
    // gives "2.5 s" in the message.
    const auto timeout = std::chrono::milliseconds(static_cast<long long>(std::max(0.0, timeoutMs)));
    const QString noAnswer =
        QStringLiteral("the motor did not answer within %1 s").arg(std::max(0.0, timeoutMs) / 1000.0);
    QCoreApplication* app = QCoreApplication::instance();
    // The event loop serves ticks and keys while the motor writes, except where no loop may run: off
    // the GUI thread, and inside a tick (reported: a caller to move out of the tick).
    const bool loopMayRun = app && QThread::currentThread() == app->thread() &&
                            !(platform::TickGuard::inTick() &&
                              platform::TickGuard::opening(QStringLiteral("a wait for a motor's memory")));
    if (!loopMayRun) {
        std::unique_lock<std::mutex> lock(answer->mutex);
        // The predicate covers both an answer that came before the wait began and a spurious
        // wake-up.
        if (!answer->came.wait_for(lock, timeout, [&] { return answer->done; })) return noAnswer;
        return answer->fault;
    }
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    {
        // Checking for an answer and publishing the loop happen under one lock. Otherwise an
        // answer arriving between the two would find no loop to quit, and the wait would last
        // until the timeout.
        const std::lock_guard<std::mutex> lock(answer->mutex);
        if (answer->done) return answer->fault;
        answer->loop = &loop;
    }
    limit.start(timeout);
    // The loop can return for other reasons than an answer or the timeout, so the conditions are
    // tested again after each return.
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(answer->mutex);
            // An inactive single-shot timer means the time is up. When the answer and the timeout
            // coincide, the answer wins.
            if (answer->done || !limit.isActive()) {
                // Cleared under the lock before the loop goes out of scope, so a late callback
                // skips the quit.
                answer->loop = nullptr;
                return answer->done ? answer->fault : noAnswer;
            }
        }
        loop.exec();
    }
}

void PhysDriveObj::TextCommand(const QString& command, int timeoutMs, int flag, QString& reply) {
    reply = m_node->textCommand(command, timeoutMs, flag);
}

// Default for backends without built-in tests: it always throws, naming the public method that the
// caller used.
void NodeBackend::startNodeTest(NodeTest test) {
    const char* name = test == NodeTest::KvTune   ? "StartKvTune"
                       : test == NodeTest::KpTune ? "StartKpTune"
                                                  : "StartStepResponse";
    throw OutsideError(NetErrors::NotAvailable, QStringLiteral("PhysDriveObj:%1").arg(QLatin1String(name)),
                       QStringLiteral("%1 is not available on this node").arg(QLatin1String(name)));
}

double PhysDriveObj::MotorTimeMs() const {
    return m_node->motorTimeMs();
}

// Without a clock of the node's own, the platform clock stands in, so callers always get a time in
// milliseconds.
double NodeBackend::motorTimeMs() const {
    return platform::Clock::instance().nowMs();
}

QString NodeBackend::textCommand(const QString&, int, int) {
    throw OutsideError(NetErrors::NotAvailable, QStringLiteral("PhysDriveObj:TextCommand"),
                       QStringLiteral("TextCommand is not available on this node"));
}

int PhysDriveObj::BaudRate() const {
    return m_node->baudRate();
}

void PhysDriveObj::setBaudRate(int baud) {
    m_node->setBaudRate(baud);
}

bool PhysDriveObj::ChannelSwitch() const {
    return m_node->channelSwitch();
}

void PhysDriveObj::setChannelSwitch(bool on) {
    m_node->setChannelSwitch(on);
}

int PhysDriveObj::ComPortNumber() const {
    return m_node->portNumber();
}

QString PhysDriveObj::HistoryHeading() const {
    return QStringLiteral("Exception History");
}

// This and the report getters below ask the backend's report source on each call and keep nothing
// here.
SetupTextObj* PhysDriveObj::SetupText() const {
    return m_node->reportSource().setupText();
}

LineSetupObj* PhysDriveObj::LineSetup() const {
    return m_node->reportSource().lineSetup();
}

TextBlockObj* PhysDriveObj::TextBlock() const {
    return m_node->reportSource().textBlock();
}

const NetList<NetObject>* PhysDriveObj::ExceptionHistory() const {
    return m_node->reportSource().exceptionHistory();
}

const NetList<ValNumObj>& PhysDriveObj::InputLimitChoices() const {
    return m_node->reportSource().inputLimitChoices();
}

int PhysDriveObj::InputLimitChoice() const {
    return m_node->reportSource().inputLimitChoice();
}

QString PhysDriveObj::SummaryText() const {
    return m_node->reportSource().summaryText();
}

bool PhysDriveObj::ShowGroup11() const {
    return m_node->reportSource().showGroup11();
}

QString PhysDriveObj::ModeLineActionText() const {
    return m_node->reportSource().modeLineActionText();
}

const NetList<ValNumObj>& PhysDriveObj::VmtLevels() const {
    return m_node->vmtLevels();
}

// The same fixed list for every node; the backend is not consulted.
QVector<int> PhysDriveObj::ResolutionList() const {
    return {200, 400, 800, 1000, 1600, 2000, 3200, 4000, 6400, 8000};
}

// Works on a copy, since replace changes its string in place: "Enable @*@" becomes "Enable motor".
QString PhysDriveObj::ResolveText(const QString& text) const {
    return QString(text).replace(QStringLiteral("@*@"), QStringLiteral("motor"));
}

// ok turns true only after the initial value has been set, so a null target leaves it false. Model
// class 1 gets 100, the others 90.
void PhysDriveObj::LoadDefaultRMSLim(ValueObj* target, bool& ok) const {
    ok = false;
    if (!target) return;
    target->setInitialValue(m_node->identity().modelClass == 1 ? 100 : 90);
    ok = true;
}

// Limited to one node class, and the class is checked before the number. On that class an
// unsupported number still throws, from Param.
double PhysDriveObj::ParamValue(int number) const {
    if (typeName() != QStringLiteral("nodeZORBMotor")) notAvailable(this, "ParamValue");
    return Param(number)->raw();
}

// Writes the raw value with no display scaling, under the same class restriction as the read.
void PhysDriveObj::setParamValue(int number, double value) {
    if (typeName() != QStringLiteral("nodeZORBMotor")) notAvailable(this, "ParamValue");
    Param(number)->writeRaw(value);
}

void PhysDriveObj::setParamValue(int number, double value, const UserEdit& user) {
    if (typeName() != QStringLiteral("nodeZORBMotor")) notAvailable(this, "ParamValue");
    Param(number)->writeRaw(value, user);
}

} // namespace netlib
