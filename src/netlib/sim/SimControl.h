#pragma once
// Test access to the simulated network behind an application object: the hubs
// and nodes, so tests can inject faults (failing reads and writes, comm loss, a
// node powered off, a cable pulled, NetworkError records, CommError codes) and set
// outside conditions (inputs, alerts). The program itself never includes this.

#include "netlib/sim/FaultInjection.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNetwork.h"
#include "netlib/sim/SimNode.h"

#include <cstdint>

namespace netlib {
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace netlib::sim::SimControl {

SimNetwork& network(NetLib& lib);
/// The hub at port (null when the scenario has none there and it was never opened).
SimHub* hub(NetLib& lib, int port);
/// The node at (port, position on its network), or null.
SimNode* node(NetLib& lib, int port, int position);
/// The simulated node behind a node object.
SimNode* node(PhysDriveObj* node);
/// Raises DrvEvents::CommError(node, code, extra).
void raiseCommError(NetLib& lib, PhysDriveObj* node, std::int32_t code, std::int32_t extra);

} // namespace netlib::sim::SimControl
