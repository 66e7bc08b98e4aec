#pragma once
// The network supervisor: the adapters and the network-level events.
// NetworkChanged(adapter, state): adapter may be null when all ports closed.
// NetworkError(adapter, rec): rec holds three Longs: [0] unused, [1] node address
// (negative = none), [2] the HRESULT code.

#include "netlib/api/NetList.h"
#include "netlib/api/NetObject.h"

#include <QtCore/QVector>
#include <cstdint>

namespace netlib {

class NetAdapter;
class NetLib;

class NetSupervisor : public NetObject {
    Q_OBJECT
public:
    explicit NetSupervisor(NetLib* lib);
    QString typeName() const override { return QStringLiteral("NetSupervisor"); }

    /// The open networks, in network-number order (same objects as NetLib::Networks).
    const NetList<NetAdapter>& Adapters() const;
    /// The ports currently open, ";"-separated ("3;5").
    QString PortText() const;

signals:
    void NetworkChanged(netlib::NetAdapter* adapter, int state);
    void NetworkError(netlib::NetAdapter* adapter, const QVector<std::int32_t>& rec);
    void AccessLevelChanged(netlib::NetAdapter* adapter);
    void SysAccessLevelChanged(netlib::NetAdapter* adapter);

private:
    NetLib* m_lib;
};

} // namespace netlib
