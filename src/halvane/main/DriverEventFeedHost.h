#pragma once
// What the driver events ask of the main window.

namespace halvane {

class DriverEventFeedHost {
public:
    virtual ~DriverEventFeedHost() = default;
    /// Redraws the node images of the tree and asks for the title when the node is ready.
    virtual void driveStateRefresh() = 0;
};

} // namespace halvane
