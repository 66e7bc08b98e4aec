#pragma once
// Process-wide failures for tests (object creation, driver calls): the API's
// own OutsideFaults. Node and network faults are set on the simulated objects
// themselves (see SimControl.h).

#include "netlib/api/OutsideFaults.h"

namespace netlib::sim {

using FaultInjection = netlib::OutsideFaults;

} // namespace netlib::sim
