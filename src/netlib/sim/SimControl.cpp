#include "netlib/sim/SimControl.h"

#include "netlib/api/DrvEvents.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"

namespace netlib::sim::SimControl {

SimNetwork& network(NetLib& lib) {
    return *lib.simNetwork();
}

SimHub* hub(NetLib& lib, int port) {
    return lib.simNetwork()->findHub(port);
}

SimNode* node(NetLib& lib, int port, int position) {
    return lib.simNetwork()->node(port, position);
}

SimNode* node(PhysDriveObj* n) {
    return n ? n->simNode() : nullptr;
}

void raiseCommError(NetLib& lib, PhysDriveObj* n, std::int32_t code, std::int32_t extra) {
    lib.simNetwork()->guard("CommError", [&] { emit lib.DrvEvents()->CommError(n, code, extra); });
}

} // namespace netlib::sim::SimControl
