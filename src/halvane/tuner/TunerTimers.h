#pragma once
// The tuner's two stopwatches on the program clock: the time since the binding
// (the phases time their waits with it; the log's elapsed time) and the run time
// without its pauses.

#include "halvane/foundation/PerformanceTimerObj.h"

namespace halvane {

class TunerTimers {
public:
    /// Seconds since the binding.
    double now() const { return elapsed.TotalTime(); }
    /// Seconds of the run, without its pauses.
    double runTime() const { return tune.TotalTime(); }

    PerformanceTimerObj elapsed;
    PerformanceTimerObj tune;
};

} // namespace halvane
