#pragma once
// A status window bound through MyApp (the network object and the node, each
// may be null) instead of the attach: on its show and on every node change.

namespace netlib {
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace halvane {

class AppBoundWindow {
public:
    virtual ~AppBoundWindow() = default;
    virtual void MyApp(netlib::NetLib* net, netlib::PhysDriveObj* node) = 0;
};

} // namespace halvane
