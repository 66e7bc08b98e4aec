/*
 * Answers both queries from the application object's own network list and keeps no copy of it.
 */
#include "netlib/api/NetSupervisor.h"

#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"

namespace netlib {

NetSupervisor::NetSupervisor(NetLib* lib) : m_lib(lib) {
}

const NetList<NetAdapter>& NetSupervisor::Adapters() const {
    return m_lib->Networks();
}

// Ports follow network-number order; with no open network the text is empty.
QString NetSupervisor::PortText() const {
    QStringList ports;
    for (const NetAdapter* a : m_lib->Networks())
        ports << QString::number(a->PortNumber());
    return ports.join(u';');
}

} // namespace netlib
