#pragma once
// The attached node and its network, as the commands that work on them read
// them. The main window's session holds both and implements this; tests give
// a plain object.

namespace netlib {
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace halvane {

class AttachedNode {
public:
    virtual ~AttachedNode() = default;
    /// The attached node, or null.
    virtual netlib::PhysDriveObj* currentNode() const = 0;
    /// The network object, or null.
    virtual netlib::NetLib* network() const = 0;
};

} // namespace halvane
