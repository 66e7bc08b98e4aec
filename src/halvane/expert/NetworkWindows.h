#pragma once
// The expert windows that work on the whole network rather than one node: each is
// handed the network object when it is opened.

class QObject;

namespace netlib {
class NetLib;
}

namespace halvane {

/// The script window: the network object and an extra object its scripts may reach.
class ScriptWindowRefs {
public:
    virtual ~ScriptWindowRefs() = default;
    virtual void HookupRefs(netlib::NetLib* net, QObject* extra) = 0;
};

/// The multi-node command console.
class ConsoleNetworkRef {
public:
    virtual ~ConsoleNetworkRef() = default;
    virtual void setNetworkRef(netlib::NetLib* net) = 0;
};

} // namespace halvane
