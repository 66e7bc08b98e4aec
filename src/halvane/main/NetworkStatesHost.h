#pragma once
// What the network states ask of the main window.

namespace halvane {

class NetworkStatesHost {
public:
    virtual ~NetworkStatesHost() = default;
    /// A panel is hosted in the panel area.
    virtual bool hasHostedPanel() const = 0;
    virtual void SetupOfflineView(bool forceOffline) = 0;
    /// Releases every open tool window and the panels from the node.
    virtual void ReleaseToolWindows() = 0;
    /// The network state changed: developer mode and its menus are worked out again.
    virtual void networkStateChanged() = 0;
    /// The input-filtering entry follows the operating mode.
    virtual void UpdateFilterMenu() = 0;
};

} // namespace halvane
