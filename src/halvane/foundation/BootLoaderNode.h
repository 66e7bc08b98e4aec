#pragma once
// Whether a node runs its boot loader alone: the firmware update and the network
// states both ask it of a node.

namespace netlib {
class PhysDriveObj;
}

namespace halvane {

namespace BootLoaderNode {

/// The node runs its boot loader alone (no firmware: an update that did not finish); the
/// network library gives such a node its own class, "DriveVirgin".
bool RunsOnlyBootLoader(const netlib::PhysDriveObj& node);

} // namespace BootLoaderNode

} // namespace halvane
