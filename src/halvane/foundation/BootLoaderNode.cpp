/*
 * Recognises a node without running firmware by an exact, case-sensitive type name match.
 */
#include "halvane/foundation/BootLoaderNode.h"

#include "netlib/api/PhysDriveObj.h"

namespace halvane {

bool BootLoaderNode::RunsOnlyBootLoader(const netlib::PhysDriveObj& node) {
    return node.typeName() == QLatin1String("DriveVirgin");
}

} // namespace halvane
