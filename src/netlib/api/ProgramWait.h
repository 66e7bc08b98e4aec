#pragma once
// Blocking waits measured on the program clock (platform::Clock). Under a
// ManualClock the wait moves the clock forward (every timer due meanwhile fires),
// so a test never waits in real time; under the real clock the wait lets the
// event loop run until the time has passed, so the networks keep ticking.
//
// A call of the network that waits in the middle of its exchange with a port (a reply awaited, a
// network's restart, a firmware image being written) marks itself with a NetTransaction: keys and
// clicks handled by the event loop it runs meanwhile must not send to the network then
// (stopMaySendNow), and a stop waits for the network's next tick, which runs inside the wait.

namespace netlib {

/// Waits ms milliseconds of program time (nothing for ms <= 0); a NetTransaction for its length.
void waitProgramMs(double ms);

/// An exchange of the network with a port is on the stack for the object's lifetime; they nest.
class NetTransaction {
public:
    NetTransaction();
    ~NetTransaction();
    NetTransaction(const NetTransaction&) = delete;
    NetTransaction& operator=(const NetTransaction&) = delete;

    /// True while one is on the stack.
    static bool active();
};

/// Whether a stop may go to the network where its key or click is caught: neither the network's
/// tick (platform::TickGuard) nor an exchange of the network (NetTransaction) is on the stack.
/// Otherwise the stop waits for the network's next tick.
bool stopMaySendNow();

} // namespace netlib
