/*
 * Finds the simulated objects behind the application's own objects by checked casts of their
 * backends. Lookups by port go through network(), which throws when the application runs on
 * another backend.
 */
#include "netlib/sim/SimControl.h"

#include "netlib/api/DrvEvents.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"

#include <stdexcept>

namespace netlib::sim::SimControl {

SimNetwork& network(NetLib& lib) {
    auto* net = dynamic_cast<SimNetwork*>(lib.backend());
    if (!net) throw std::logic_error("the application object does not run on the simulated network");
    return *net;
}

SimHub* hub(NetLib& lib, int port) {
    return network(lib).findHub(port);
}

SimNode* node(NetLib& lib, int port, int position) {
    return network(lib).node(port, position);
}

SimNode* node(PhysDriveObj* n) {
    // A null node object, or one whose backend is not simulated, gives null instead of an
    // exception.
    return n ? dynamic_cast<SimNode*>(n->backend()) : nullptr;
}

void raiseCommError(NetLib& lib, PhysDriveObj* n, std::int32_t code, std::int32_t extra) {
    network(lib).guard("CommError", [&] { emit lib.DrvEvents()->CommError(n, code, extra); });
}

} // namespace netlib::sim::SimControl
