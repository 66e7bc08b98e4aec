#pragma once
// The parts of a node's scope (its live acquisition, its monitor output) that a procedure
// holds for its captures: a tuning run or one-shot test, the RO setup, accuracy enhancement.
// From the moment the procedure keeps the user's set-up until that set-up is back, what the
// part shows is the procedure's test set-up, not the user's choice: the oscilloscope stores
// none of it in the node's profile meanwhile, so the profile keeps the user's set-up however
// the procedure ends, the program killed or crashed during it included. Holds count: a part
// held twice is free after two releases. A part that is destroyed is free.

class QObject;

namespace panels::osc {

class ScopeHolds {
public:
    /// A procedure holds part (null: nothing).
    static void hold(QObject* part);
    /// The procedure's hold of part ends (its user's set-up is back, or the procedure is gone).
    static void release(const QObject* part);
    /// A procedure holds part.
    static bool held(const QObject* part);
};

} // namespace panels::osc
