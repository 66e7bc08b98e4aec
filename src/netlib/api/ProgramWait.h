#pragma once
// Blocking waits measured on the program clock (platform::Clock). Under a
// ManualClock the wait moves the clock forward (every timer due meanwhile fires),
// so a test never waits in real time; under the real clock the wait lets the
// event loop run until the time has passed, so the networks keep ticking.

namespace netlib {

/// Waits ms milliseconds of program time (nothing for ms <= 0).
void waitProgramMs(double ms);

} // namespace netlib
