#pragma once
// What a node parameter's ValueObj asks of the node that owns it. The node keeps
// the parameter's value in the ValueObj itself; the backend vets writes (access,
// communication, injected faults, refused mode changes), carries out their side
// effects, answers re-reads and keeps committed values. Local values have none.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>
#include <optional>

namespace netlib {

class NetAdapter;
class ValueObj;

class ValueBackend {
public:
    virtual ~ValueBackend() = default;

    /// The network the node is on (its library object's edit policy guards the user's writes).
    virtual NetAdapter* adapter() const = 0;

    /// The node's present access level (compared with the value's lock level).
    virtual int accessLevel() const = 0;
    /// Throws OutsideError when the node refuses the write of newValue to v.
    virtual void checkWrite(const ValueObj& v, double newValue) = 0;
    /// Called after v took a new value by a write of the program.
    virtual void valueWritten(ValueObj& v, double oldValue) = 0;
    /// Re-read: returns 0 and may update v (through ValueObj::setFromNode), or an error code.
    virtual std::int32_t reread(ValueObj& v) = 0;
    /// Makes value the committed (non-volatile) value of v; throws on failure.
    virtual void commit(ValueObj& v, double value) = 0;
    /// The value v keeps over a power cycle (its committed copy), when the node tells it; none by
    /// default. It differs from what v shows when the node changed v without keeping it (the motion
    /// interface's acceleration and velocity show in their parameters without being kept).
    virtual std::optional<double> keptValue(const ValueObj& v) const;
};

} // namespace netlib
