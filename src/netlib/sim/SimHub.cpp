/*
 * Runs one port's network as a state machine driven by two steps. timerStep handles what
 * interrupts a network that is online: a requested reset, a lost link, or nodes losing or
 * regaining power. backgroundStep moves a search or reset forward by one phase per call. Both
 * report through raise(), which updates the adapter before it emits NetworkChanged, while open,
 * close and restart change the state without emitting anything.
 */
#include "netlib/sim/SimHub.h"

#include "netlib/api/DrvEvents.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/SimNetwork.h"
#include "netlib/sim/SimNode.h"
#include "platform/DeviceList.h"

#include <QtCore/QVector>

namespace netlib::sim {

SimHub::SimHub(SimNetwork* network, int port, const HubSpec* setup)
    : m_network(network), m_port(port), m_adapter(std::make_unique<NetAdapter>(network->lib(), port)) {
    m_adapter->setHub(this);
    m_adapter->setAccessModes(
        {{0, QStringLiteral("Locked")}, {1, QStringLiteral("Operator")}, {2, QStringLiteral("Full")}});
    // Without a setup m_spec stays empty and there are no nodes, so the port can reach testing but
    // then ends in NoComm.
    if (setup) {
        m_spec = *setup;
        m_adapter->setLinkType(setup->linkType);
        m_adapter->setUsesDriver(setup->usesDriver);
        m_adapter->setDiagPortMode(setup->diagPortMode);
        m_adapter->setStimStatusByMode(setup->stimStatusByMode);
        m_powered = setup->powered24V;
        // The adapter's level before any node exists; nodes start at it.
        m_adapter->setAccessLevel(setup->accessLevel);
        m_adapter->setLinkMode(setup->accessLevel);
        for (const NodeSpec& n : setup->nodes)
            m_nodes.push_back(std::make_unique<SimNode>(this, n));
    }
}

SimHub::~SimHub() = default;

bool SimHub::isBusy() const {
    // Closed, Online, NoComm and Unavailable count as settled. NoComm can still turn busy again by
    // itself when backgroundStep restarts the search.
    switch (m_phase) {
    case Phase::Pending:
    case Phase::Searching:
    case Phase::Testing:
    case Phase::ResetPending:
    case Phase::Resetting:
        return true;
    default:
        return false;
    }
}

int SimHub::networkNumber() const {
    return m_network->networkNumberOf(this);
}

bool SimHub::portPresent() const {
    // A scenario hub is looked up among the virtual devices, any other port in the device list
    // proper.
    return m_spec ? platform::DeviceList::isVirtualPresent(m_port) : platform::DeviceList::find(m_port);
}

void SimHub::raise(int state) {
    m_adapter->setTransition(state);
    NetLib* lib = m_network->lib();
    m_network->guard("NetworkChanged",
                     [&] { emit lib->NetSupervisor()->NetworkChanged(m_adapter.get(), state); });
}

void SimHub::open() {
    if (isOpen()) return;
    m_adapter->setOpen(true);
    // Only the adapter's state is set here. The first NetworkChanged for 9 comes from the next
    // backgroundStep, after open() has returned.
    m_adapter->setTransition(9);
    m_phase = Phase::Pending;
}

void SimHub::goOnline() {
    // Clearing first lets this also refresh the list of a network that is already online, as
    // updateNodePresence does, without listing a node twice.
    m_adapter->clearNodes();
    for (const auto& n : m_nodes) {
        if (!n->poweredOff()) m_adapter->addNode(n->api());
        n->setOnline(true);
    }
    m_network->rebuildLists();
}

void SimHub::goOffline() {
    for (const auto& n : m_nodes)
        n->setOnline(false);
    m_adapter->clearNodes();
    m_network->rebuildLists();
}

void SimHub::close() {
    if (!isOpen()) return;
    goOffline();
    m_adapter->setOpen(false);
    m_adapter->setTransition(0);
    m_phase = Phase::Closed;
}

void SimHub::restart() {
    if (!isOpen()) return;
    // The nodes leave the adapter's list before any of them is replaced, so the list never holds a
    // retired object.
    goOffline();
    // A node whose boot loader wrote (or erased) its firmware comes back as a new node
    // object; one that only jumped into its boot loader runs its old firmware again.
    for (auto& n : m_nodes) {
        if (std::optional<NodeSpec> next = n->takeNextSpec()) {
            // replaceNode swaps the pointer inside the same vector slot and does not resize
            // m_nodes, so this loop stays valid.
            replaceNode(n.get(), *next);
        } else {
            n->leaveBootLoader();
        }
    }
    m_phase = Phase::Pending;
}

SimNode* SimHub::replaceNode(const SimNode* node, const NodeSpec& setup) {
    for (auto& n : m_nodes) {
        if (n.get() != node) continue;
        // The old object moves to m_retired before the slot is refilled, so it is not destroyed
        // and the new node keeps its place in the order. The new one enters the adapter's list
        // only at the next goOnline.
        m_retired.push_back(std::move(n));
        n = std::make_unique<SimNode>(this, setup);
        return n.get();
    }
    return nullptr;
}

void SimHub::requestReset() {
    // A request in any other phase is dropped. In Online it waits for timerStep, which starts the
    // reset and raises 2; backgroundStep then finishes it through 5 to 1.
    if (m_phase == Phase::Online) m_phase = Phase::ResetPending;
}

bool SimHub::timerStep() {
    if (m_phase == Phase::ResetPending) {
        m_phase = Phase::Resetting;
        for (const auto& n : m_nodes)
            n->beginReset();
        raise(2);
        return true;
    }
    if (m_phase == Phase::Online) {
        const bool lost = m_cablePulled || !portPresent();
        if (lost) {
            // A missing port gives CommError 1517 before the state change, with the port number
            // stored first so that handlers can read it. A pulled cable with the port still
            // present gives only the change to state 0.
            if (!portPresent()) {
                // The number alone: the program puts "COM" in front of it.
                m_network->lib()->setCommErrorPort(QString::number(m_port));
                NetLib* lib = m_network->lib();
                m_network->guard("CommError",
                                 [&] { emit lib->DrvEvents()->CommError(nullptr, 1517, m_port); });
            }
            goOffline();
            // The phase is set before raise(), so a handler that asks the hub already sees the new
            // phase.
            m_phase = Phase::NoComm;
            raise(0);
            return true;
        }
        if (updateNodePresence()) return true;
    }
    return false;
}

bool SimHub::updateNodePresence() {
    // A node powered off drops out of the network's node list, and comes back when powered.
    // The network reports it as it reports any change of its nodes: a node that went gives a
    // NetworkError record with its address, then the network reports its new node list (1).
    QList<SimNode*> gone;
    bool changed = false;
    for (const auto& n : m_nodes) {
        const bool listed = m_adapter->NodeList().IndexOf(n->api()) > 0;
        // Equal values mean a mismatch: listed but powered off must go, unlisted but powered must
        // come back.
        if (listed == n->poweredOff()) changed = true;
        if (listed && n->poweredOff()) gone.append(n.get());
    }
    if (!changed) return false;
    // The records go out while the old list still stands. With two nodes and one switched off,
    // handlers get one record, then state 1 with a list of one node. If all go off, the hub stays
    // online with an empty list.
    for (SimNode* n : gone)
        raiseNetworkError(n->address(), NetErrors::NodeNotResponding);
    goOnline();
    raise(1);
    return true;
}

void SimHub::backgroundStep() {
    // From open() to online takes three calls: Pending raises 9, Searching raises 5, Testing
    // raises 1. Unavailable has no case here, so a port that was missing stays in state 6 until
    // restart() or a close and a new open.
    switch (m_phase) {
    case Phase::Pending:
        m_phase = Phase::Searching;
        raise(9);
        break;
    case Phase::Searching:
        if (!portPresent()) {
            m_phase = Phase::Unavailable;
            raise(6);
        } else {
            m_phase = Phase::Testing;
            raise(5);
        }
        break;
    case Phase::Testing:
        if (m_spec && !m_cablePulled && portPresent() && !m_nodes.empty()) {
            goOnline();
            m_phase = Phase::Online;
            raise(1);
        } else {
            m_phase = Phase::NoComm;
            raise(0);
        }
        break;
    case Phase::Resetting:
        for (const auto& n : m_nodes)
            n->finishReset();
        // A reset skips the search and goes back to testing, so a cable pulled in the meantime
        // ends it in state 0.
        m_phase = Phase::Testing;
        raise(5);
        break;
    case Phase::NoComm:
        // A network that lost its motors searches again once they answer.
        if (m_spec && !m_cablePulled && portPresent() && !m_nodes.empty()) m_phase = Phase::Pending;
        break;
    default:
        break;
    }
}

void SimHub::raiseNetworkError(int address, std::int32_t code) {
    NetLib* lib = m_network->lib();
    // The address is the second element: a node at address 3 gives {0, 3, code}.
    const QVector<std::int32_t> rec{0, address, code};
    m_network->guard("NetworkError", [&] { emit lib->NetSupervisor()->NetworkError(m_adapter.get(), rec); });
}

int SimHub::brakeMode(int brake) const {
    // There are two brakes, 0 and 1. Any other index reads as mode 0, and setting it does nothing.
    return brake >= 0 && brake < 2 ? m_brake[brake] : 0;
}

void SimHub::setBrakeMode(int brake, int mode) {
    if (brake >= 0 && brake < 2) m_brake[brake] = mode;
}

void SimHub::setCablePulled(bool pulled) {
    // Only the flag changes here. An online network drops at its next timerStep, and a firmware
    // write in progress fails at its next link check.
    m_cablePulled = pulled;
}

} // namespace netlib::sim
