#pragma once
// One network: a COM port and its chain of nodes. While the port is open the
// adapter reports IsOpen True and NetworkState 3; the transitions themselves
// (9 searching, 5 testing, 1 found, 0 no communication, 2 resetting, 6 port
// unavailable) arrive in NetSupervisor::NetworkChanged and are kept in
// LastTransition. An adapter object stays valid after its port closed (it then
// reports IsOpen False and no nodes); a port opened again gets a new adapter.

#include "netlib/api/NetList.h"
#include "netlib/api/NetObject.h"

#include <QtCore/QMap>
#include <cstdint>

namespace netlib {

class HubBackend;
class NetLib;
class PhysDriveObj;

class NetAdapter : public NetObject {
    Q_OBJECT
public:
    NetAdapter(NetLib* lib, int portNumber);
    ~NetAdapter() override;
    QString typeName() const override { return QStringLiteral("NetAdapter"); }

    QString NetName() const;
    QString AdapterName() const { return NetName(); }
    int PortNumber() const { return m_port; }
    /// 3 while open, 0 otherwise.
    int NetworkState() const { return m_open ? 3 : 0; }
    /// The last transition raised for this network (9, 5, 1, 0, 2, 6...).
    int LastTransition() const { return m_transition; }
    QString StateText() const;
    bool IsOpen() const { return m_open; }
    bool HasLiveNodes() const;
    bool Ready() const { return m_open && m_transition == 1; }

    const NetList<PhysDriveObj>& NodeList() const { return m_nodes; }
    const NetList<PhysDriveObj>& AdapterNodes() const { return m_nodes; }

    QString ErrorText(std::int32_t code) const;
    void DriverErrText(std::int32_t code, QString& text) const { text = ErrorText(code); }

    int AccessLevel() const { return m_accessLevel; }
    /// Changes the level of the network and of its nodes; raises the access events on a change.
    void setAccessLevel(int level);
    int NetAccessLevel() const { return m_accessLevel; }
    void setNetAccessLevel(int level) { setAccessLevel(level); }
    /// Access modes offered: mode number -> display name, ordered.
    const QMap<int, QString>& AccessModes() const { return m_accessModes; }
    QString LockLevelName(int level) const;
    int LinkType() const { return m_linkType; }
    int LinkMode() const { return m_linkMode; }
    /// The link's mode. A mode of AccessModes also sets the access level of the
    /// network and its nodes to that mode's level (0 Locked, 1 Operator, 2 Full),
    /// raising the access events; other modes (32 around a rear-USB reset) only
    /// change the link.
    void setLinkMode(int mode);
    bool NetworkActive() const { return m_active; }
    void setNetworkActive(bool on) { m_active = on; }
    bool NetListed() const { return m_open; }
    /// 0 when the network has no communication (red tree row), 1 otherwise.
    int NetStatus() const;
    int DiagPortMode() const { return m_diagPortMode; }
    bool StimStatusByMode() const { return m_stimStatusByMode; }
    bool UsesDriver() const { return m_usesDriver; }

    // Library side (the network backend fills these).
    HubBackend* hub() const { return m_hub; }
    void setHub(HubBackend* hub) { m_hub = hub; }
    void setOpen(bool open) { m_open = open; }
    void setTransition(int state) { m_transition = state; }
    void setLinkType(int type) { m_linkType = type; }
    void setUsesDriver(bool on) { m_usesDriver = on; }
    void setDiagPortMode(int mode) { m_diagPortMode = mode; }
    void setStimStatusByMode(bool on) { m_stimStatusByMode = on; }
    void setAccessModes(const QMap<int, QString>& modes) { m_accessModes = modes; }
    void addNode(PhysDriveObj* node);
    void clearNodes() { m_nodes.clear(); }
    NetLib* lib() const { return m_lib; }

private:
    NetLib* m_lib;
    int m_port;
    HubBackend* m_hub = nullptr;
    bool m_open = false;
    int m_transition = 9;
    int m_accessLevel = 2;
    QMap<int, QString> m_accessModes;
    int m_linkType = 2;
    int m_linkMode = 2;
    bool m_active = true;
    int m_diagPortMode = 2;
    bool m_stimStatusByMode = false;
    bool m_usesDriver = false;
    NetList<PhysDriveObj> m_nodes;
};

} // namespace netlib
