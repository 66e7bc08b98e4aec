#pragma once
// What the network states ask of the main window: the modes follow the
// network's state. The panel area, the tool windows and the filter menu are
// the parts' own (NetworkStates::Parts).

namespace halvane {

class NetworkStatesHost {
public:
    virtual ~NetworkStatesHost() = default;
    /// The network state changed: developer mode and its menus are worked out again.
    virtual void networkStateChanged() = 0;
};

} // namespace halvane
