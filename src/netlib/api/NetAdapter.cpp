/*
 * Keeps the state of one network and turns it into texts and status values. The backend sets the
 * open flag, the transition and the nodes. A new access level goes to the adapter first, then down
 * to its nodes, then out as events; a node added later takes the level the network has by then.
 */
#include "netlib/api/NetAdapter.h"

#include "netlib/api/AppEvents.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/NetworkBackend.h"
#include "netlib/api/PhysDriveObj.h"

namespace netlib {

NetAdapter::NetAdapter(NetLib* lib, int portNumber) : m_lib(lib), m_port(portNumber) {
}

NetAdapter::~NetAdapter() = default;

QString NetAdapter::NetName() const {
    return QStringLiteral("COM%1").arg(m_port);
}

QString NetAdapter::StateText() const {
    switch (m_transition) {
    case 9:
        return QStringLiteral("Searching");
    case 5:
        return QStringLiteral("Testing communication");
    case 1:
        return QStringLiteral("Online");
    case 0:
        return QStringLiteral("No communication");
    case 2:
        return QStringLiteral("Resetting");
    case 6:
        return QStringLiteral("Port unavailable");
    case 10:
        return QStringLiteral("Unsupported baud rate");
    default:
        return QStringLiteral("State %1").arg(m_transition);
    }
}

bool NetAdapter::HasLiveNodes() const {
    for (const PhysDriveObj* n : m_nodes)
        if (n->IsOnline()) return true;
    return false;
}

int NetAdapter::NetStatus() const {
    // Searching (9) and testing (5) also give 1, so a network still being looked for does not
    // count as failed. A closed port gives 0 whatever the last transition was.
    return (m_open && (m_transition == 1 || m_transition == 5 || m_transition == 9)) ? 1 : 0;
}

QString NetAdapter::ErrorText(std::int32_t code) const {
    return NetErrors::ErrorText(code);
}

void NetAdapter::setAccessLevel(int level) {
    if (level == m_accessLevel) return;
    m_accessLevel = level;
    // The nodes come before the three events below, whose slots then find the whole network at the
    // new level.
    for (PhysDriveObj* n : m_nodes)
        n->NodeLockLevel()->setLevel(level);
    // An adapter without a library raises no events, but its own level and those of its nodes are
    // set by now.
    if (!m_lib) return;
    // Refers to the local level, so it has to run before this method returns.
    auto raiseAll = [&] {
        emit m_lib->NetSupervisor()->AccessLevelChanged(this);
        emit m_lib->NetSupervisor()->SysAccessLevelChanged(this);
        emit m_lib->AppEvents()->LockChanged(level);
    };
    if (m_lib->backend())
        m_lib->backend()->guard("AccessLevelChanged", raiseAll);
    else
        raiseAll();
}

void NetAdapter::setLinkMode(int mode) {
    // Stored first, so slots of the access events already read the new LinkMode.
    m_linkMode = mode;
    // The access modes are numbered by their levels.
    if (m_accessModes.contains(mode)) setAccessLevel(mode);
}

QString NetAdapter::LockLevelName(int level) const {
    // A listed mode's name comes first. With neither 5 nor 9 listed, 5 gives "Level 5" and 9 gives
    // "Factory".
    return m_accessModes.value(level, level >= 8 ? QStringLiteral("Factory")
                                                 : QStringLiteral("Level %1").arg(level));
}

void NetAdapter::addNode(PhysDriveObj* node) {
    m_nodes.append(node, node->UserID());
    node->NodeLockLevel()->setLevel(m_accessLevel);
}

} // namespace netlib
