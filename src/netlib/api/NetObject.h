#pragma once
// Base of every object of the network and values libraries: a QObject (events
// are signals) that reports its type name, which callers compare exactly
// ("Zuq2AppObj", "ValueObj", "nodeZORBMotor", ...).

#include <QtCore/QObject>
#include <QtCore/QString>

namespace netlib {

class NetObject : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString typeName() const = 0;
};

} // namespace netlib
