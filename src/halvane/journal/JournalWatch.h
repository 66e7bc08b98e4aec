#pragma once
// Whether a setting a journal holds left the value held while it was held: a write of the
// procedure, a write of the motion interface that shows in the parameter, or the motor's own
// change. Only a setting that never left it is known to be kept by the motor as it shows it
// (a value put back through the motion interface shows in P159 and P161 but is not kept over
// a power cycle; a gain written while "Optimizer Running" is set is not kept either): a refused
// put-back of such a setting leaves nothing missing (MotorJournal.h, the put-back contract).
//
// A watch follows one parameter object (a parameter's main or second view, or a bit field of
// it) from the moment the item is held; the first change away from the value held ends the
// watching, so a setting a procedure writes on every tick costs the tick one comparison once.

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <functional>
#include <memory>

namespace netlib {
class ValueObj;
}

namespace halvane {

class JournalWatch {
public:
    /// Reads the held view of the parameter now (its main or second view, or a field).
    using Read = std::function<double()>;

    /// Watches p from now on: changed() once read() gives anything but held after a change of p
    /// (at once when it does so now).
    static std::shared_ptr<JournalWatch> of(netlib::ValueObj& p, Read read, double held);
    ~JournalWatch();
    JournalWatch(const JournalWatch&) = delete;
    JournalWatch& operator=(const JournalWatch&) = delete;

    /// The setting left the value held, or the parameter object it watched is not p any more (the
    /// node object went with its network, a new one came): what the motor keeps is not known.
    bool changed(const netlib::ValueObj* p) const;

private:
    JournalWatch(netlib::ValueObj& p, Read read, double held);
    void seen();

    QPointer<netlib::ValueObj> m_source;
    Read m_read;
    double m_held;
    bool m_changed = false;
    QMetaObject::Connection m_connection;
};

} // namespace halvane
