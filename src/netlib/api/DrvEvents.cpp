/*
 * Builds the event source; no node is watched until WatchNode is called.
 */
#include "netlib/api/DrvEvents.h"

#include "netlib/api/PhysDriveObj.h"

namespace netlib {

DrvEvents::DrvEvents(QObject* parent) : NetObject(parent) {
}

} // namespace netlib
