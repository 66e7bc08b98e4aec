/*
 * Keeps the network, node and mode state that the main window's parts share, and announces some of
 * its changes. Most setters only store a value; those for the network and the modes also emit a
 * signal, after the members are updated, so a slot reads the new state. Objects held through
 * QPointer read as null once destroyed, but the network object is a plain pointer and must be
 * dropped before it is deleted.
 */
#include "halvane/main/MainSession.h"

#include "netlib/api/AppEvents.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"

namespace halvane {

MainSession::MainSession(QObject* parent) : QObject(parent) {
}

MainSession::~MainSession() = default;

netlib::NetSupervisor* MainSession::supervisor() const {
    return m_super.data();
}
netlib::DrvEvents* MainSession::driverEvents() const {
    return m_drvEvts.data();
}
netlib::AppEvents* MainSession::appEvents() const {
    return m_appEvts.data();
}
int MainSession::nodeCount() const {
    return m_net ? m_net->Nodes().Count() : 0;
}
QString MainSession::supervisorPortText() const {
    return m_super ? m_super->PortText() : QString();
}
void MainSession::resetCurrentNode() {
    if (m_node) m_node->ResetNode();
}
netlib::PhysDriveObj* MainSession::currentNode() const {
    return m_node.data();
}
netlib::PhysDriveObj* MainSession::currentMotor() const {
    return m_motor.data();
}
void MainSession::setCurrentMotor(netlib::PhysDriveObj* motor) {
    m_motor = motor;
}
netlib::NetAdapter* MainSession::adapter() const {
    return m_adapter.data();
}
void MainSession::setAdapter(netlib::NetAdapter* adapter) {
    m_adapter = adapter;
}

// Passing the same object again fetches its event sources anew but emits nothing, because the
// comparison is made before m_net is overwritten.
void MainSession::setNetwork(netlib::NetLib* net) {
    const bool changed = net != m_net;
    m_net = net;
    m_appView = (net && net->typeName() == QLatin1String("Zuq2AppObj")) ? net : nullptr;
    m_super = net ? net->NetSupervisor() : nullptr;
    m_drvEvts = net ? net->DrvEvents() : nullptr;
    m_appEvts = net ? net->AppEvents() : nullptr;
    if (changed) Q_EMIT networkChanged(net);
}

// Everything is cleared before the signal, so slots already find no network; a second call emits
// nothing.
void MainSession::dropNetwork() {
    const bool changed = m_net != nullptr;
    m_appEvts = nullptr;
    m_drvEvts = nullptr;
    m_super = nullptr;
    m_adapter = nullptr;
    m_appView = nullptr;
    m_net = nullptr;
    if (changed) Q_EMIT networkChanged(nullptr);
}

netlib::PhysDriveObj* MainSession::bootLoaderNode() const {
    return m_bootLoaderNode.data();
}

void MainSession::setBootLoaderNode(netlib::PhysDriveObj* node) {
    // File > Firmware Update... follows whether such a motor waits.
    if (m_bootLoaderNode != node) m_req.focus = true;
    m_bootLoaderNode = node;
}

void MainSession::setCurrentNode(netlib::PhysDriveObj* node) {
    m_node = node;
}

void MainSession::setBusy(bool on) {
    m_busy = on;
}

void MainSession::setAccessLevels(bool level1, bool level2) {
    m_level1 = level1;
    m_level2 = level2;
}

void MainSession::setFlashMode(bool on) {
    m_flashMode = on;
}

// Emits only if the flag was set; setFlashMode(false) clears it silently.
void MainSession::leaveFlashMode(bool restartFollows) {
    const bool was = m_flashMode;
    m_flashMode = false;
    if (was) Q_EMIT flashModeLeft(restartFollows);
}

void MainSession::setDevMode(bool on) {
    if (m_devMode == on) return;
    m_devMode = on;
    Q_EMIT modesChanged(m_devMode, m_techSupport);
}

void MainSession::setTechSupport(bool on) {
    if (m_techSupport == on) return;
    m_techSupport = on;
    Q_EMIT modesChanged(m_devMode, m_techSupport);
}

// Going from (true, false) to (false, true) emits once here, whereas setDevMode then
// setTechSupport would emit twice, first with (false, false).
void MainSession::setModes(bool devMode, bool techSupport) {
    m_devMode = devMode;
    m_techSupport = techSupport;
    Q_EMIT modesChanged(m_devMode, m_techSupport);
}

// The index is stored unchecked and replaces an earlier request. MainTickDispatcher corrects it
// when serving: 5 with three nodes becomes 1, and with no nodes -1.
void MainSession::setPendingNode(int index) {
    m_pendingNode = index;
}

} // namespace halvane
