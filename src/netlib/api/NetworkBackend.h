#pragma once
// What the application object (NetLib) asks of the networks behind its ports.
// A backend owns the adapters and nodes of the ports it opened and runs their
// ticks; NetLib keeps the program-facing state (port list, modes, texts).

#include "netlib/api/NetList.h"

#include <QtCore/QList>
#include <functional>

namespace netlib {

class NetAdapter;
class PhysDriveObj;
class TuneXmlSource;
class NetworkFileBackend;
class FlashBackend;

class NetworkBackend {
public:
    virtual ~NetworkBackend() = default;

    /// The open networks in network-number order.
    virtual const NetList<NetAdapter>& networks() const = 0;
    /// All nodes of the open networks, in network then address order.
    virtual const NetList<PhysDriveObj>& nodes() const = 0;
    virtual void openPorts(const QList<int>& ports) = 0;
    virtual void closePorts() = 0;
    virtual void restart() = 0;
    virtual void resetAll() = 0;
    virtual bool busy() const = 0;
    /// Holds off background polling for ms.
    virtual void holdOff(double ms) = 0;
    /// Milliseconds since the backend started.
    virtual double nowMs() const = 0;
    /// Runs fn (raising an event to the program) and traces any error that escapes a handler.
    virtual void guard(const char* what, const std::function<void()>& fn) const = 0;
    /// The tuning tables these networks ship with (the tuning document's defaults); none by default.
    virtual const TuneXmlSource* tuneSource() const { return nullptr; }
    /// Loading network files; null when these networks have none.
    virtual NetworkFileBackend* networkFiles() { return nullptr; }
    /// Reading firmware files and writing them into nodes; null when these networks have none.
    virtual FlashBackend* flashing() { return nullptr; }
};

} // namespace netlib
