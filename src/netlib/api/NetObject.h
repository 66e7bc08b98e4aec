#pragma once
// Base of every object of the network and values libraries: a QObject (events
// are signals) that reports its type name, which callers compare exactly
// ("Zuq2AppObj", "ValueObj", "nodeZORBMotor", ...), and the network it belongs to.

#include <QtCore/QObject>
#include <QtCore/QString>

namespace netlib {

class NetAdapter;

class NetObject : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString typeName() const = 0;
    /// The network of the node the object belongs to (a parameter, the motion interface, the
    /// stimulus generator); null for an object of no node (a local value, the library itself).
    virtual NetAdapter* network() const { return nullptr; }
};

} // namespace netlib
