/*
 * Finds a node's hand among its direct children only; a null node gives null.
 */
#include "netlib/api/HandTurnObj.h"

#include "netlib/api/PhysDriveObj.h"

namespace netlib {

HandTurnObj* HandTurnObj::of(const PhysDriveObj* node) {
    return node ? node->findChild<HandTurnObj*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace netlib
