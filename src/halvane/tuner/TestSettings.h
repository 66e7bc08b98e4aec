#pragma once
// What a run set in the motor only for its tests, each with the value it had before
// the run first changed it: a gain zeroed or held at a test value while a search
// measures (Ki-out 0 during a feed-forward capture, Kp-out at Kp0 in KI_KNV, the
// zero set while KV_KP searches), "Optimizer Running", and the safety settings a
// test changes (the E-stop deceleration of KFA's move, the torque and tracking
// limits INIT sets).
//
// Every end of a run puts the held values back, the latest first, so that no stop,
// error or lost node leaves a test setting in the motor; a value that cannot be
// written because the node does not answer, or that the node refuses for now,
// stays held for the next put-back (when the node answers again, and on every tick
// after that until the node takes it). The snapshot's values that the node refused
// wait here too. A value that becomes a result of the run (a gain found)
// is released and stays. When the run completes, its test values are its results;
// only the safety settings go back.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <vector>

#include "netlib/api/FieldObj.h"
#include "netlib/api/ValueObj.h"

namespace halvane {

class TestSettings {
public:
    enum class Kind {
        Test,   ///< kept when the run completes
        Safety, ///< put back at every end of a run
    };
    enum class View { Main, Second };

    /// Holds p's value (main or second view) as it is now, before a test writes it. A value
    /// held already keeps the first one. True when this call began holding it.
    bool hold(netlib::ValueObj& p, Kind kind = Kind::Test, View view = View::Main);
    bool hold(netlib::FieldObj& f, Kind kind = Kind::Test);
    /// Holds value for p (main view) to go back later: a put-back the node refused. It replaces
    /// what p held; it stays held over a completion.
    void holdValue(netlib::ValueObj& p, double value);
    /// A write that failed with code may land later (the node did not answer or refused it for
    /// now); a value the parameter can never take (read-only, missing, out of range) may not.
    static bool worthRetrying(std::int32_t code);
    /// p (f) is a result of the run now: it stays as it is.
    void release(const netlib::ValueObj& p);
    void release(const netlib::FieldObj& f);
    /// The run completed: its test values are its results, only the safety settings stay held.
    void keepTestValues();
    /// Writes every held value back, the latest first. A write the node did not take because
    /// it does not answer or refused it stays held (worthRetrying), traced once; any other
    /// failure is traced and dropped. With skipFailures false the first failure raises, and
    /// what failed or was not reached stays held.
    void putBack(bool skipFailures);
    /// putBack of the safety settings alone; the test values stay held.
    void putBackSafety(bool skipFailures);
    /// Forgets everything held (a new run).
    void clear() { m_items.clear(); }
    bool empty() const { return m_items.empty(); }
    bool holds(const netlib::ValueObj& p) const;
    bool holds(const netlib::FieldObj& f) const;
    /// The names of what is held ("P296", "Optimizer Running"), in the order held.
    QStringList names() const;

private:
    struct Item {
        QPointer<netlib::ValueObj> param;
        QPointer<netlib::FieldObj> field;
        View view = View::Main;
        Kind kind = Kind::Test;
        double value = 0;
        QString name; ///< for the trace: "P102", "Optimizer Running"
        bool traced = false; ///< its failure was traced once
    };
    void write(const Item& item) const;

    std::vector<Item> m_items;
};

} // namespace halvane
