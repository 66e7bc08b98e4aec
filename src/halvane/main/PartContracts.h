#pragma once
// What the parts ask of each other, each implemented by the part that does it
// and handed over when the window composes them: the node tree's rename, the
// panel area's views, the tool windows' firmware-update window, auto-tune wizard
// and release, the node menus' refreshes, the brake entries, the attach's node
// bindings, the work of the main loop's requests, and the network the main loop
// serves.

#include <QtCore/QString>

namespace netlib {
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace halvane {

/// The node tree's in-place rename (NodeTree).
class TreeRename {
public:
    virtual ~TreeRename() = default;
    /// A node name is being edited in the tree.
    virtual bool RenameInProgress() const = 0;
    /// Ends the tree's in-place edit with the text typed so far (a queued Enter
    /// key to the active window) and clears the rename-in-progress flag.
    virtual void endTreeRename() = 0;
};

/// The panel area (PanelHost).
class PanelArea {
public:
    virtual ~PanelArea() = default;
    /// A panel is hosted in the panel area.
    virtual bool hasHostedPanel() const = 0;
    /// Shows the offline view (forced) or the view the network's state asks for.
    virtual void SetupOfflineView(bool forceOffline) = 0;
};

/// The firmware-update window (ToolWindows).
class FirmwareWindowSteps {
public:
    virtual ~FirmwareWindowSteps() = default;
    /// Creates the firmware-update window and attaches it (AttachFrame with the
    /// network object, node, the main window and nothing); node may be replaced
    /// by the node object the window hands back. Throws on failure.
    virtual void firmwareWindowAttach(netlib::NetLib* net, netlib::PhysDriveObj*& node) = 0;
    /// Shows the firmware-update window modally; throws on failure.
    virtual void firmwareWindowShowModal() = 0;
    /// ReleaseFrame of the firmware-update window; throws on failure.
    virtual void firmwareWindowRelease() = 0;
};

/// The auto-tune wizard (ToolWindows).
class WizardOpener {
public:
    virtual ~WizardOpener() = default;
    /// Finds the open auto-tune wizard or creates one, attaches it to the current
    /// node, gives it the tuner, centres it over the main window and shows it:
    /// modelessly when modeless, else modally. Throws on failure.
    virtual void openAutotuneWizard(bool modeless) = 0;
};

/// Releasing the tool windows (ToolWindows).
class ToolWindowRelease {
public:
    virtual ~ToolWindowRelease() = default;
    /// Releases every open tool window and the panels from the node.
    virtual void ReleaseToolWindows() = 0;
};

/// The node menus a re-attach and a release of the tool windows set (NodeSettingMenus).
class AttachMenus {
public:
    virtual ~AttachMenus() = default;
    /// The alert summary line of the attached node (a node reporting an alert).
    virtual void UpdateAlertSummary() = 0;
    /// Resets the operating-mode menu.
    virtual void ModeMenuClear() = 0;
};

/// The input-filtering entry, which follows the operating mode (NodeSettingMenus).
class FilterMenu {
public:
    virtual ~FilterMenu() = default;
    virtual void UpdateFilterMenu() = 0;
};

/// The node values the window watches for the attached node (NodeAttach).
class NodeBindings {
public:
    virtual ~NodeBindings() = default;
    /// Drops the watched values of the attached node.
    virtual void dropNodeBindings() = 0;
};

/// The brake entries of the Action menu, which follow the current network (MotorCommands).
class BrakeMenus {
public:
    virtual ~BrakeMenus() = default;
    virtual void UpdateBrakeInfoProc() = 0;
};

/// The networks' and the ports' work of the main loop (NetworkStates).
class NetworkTick {
public:
    virtual ~NetworkTick() = default;
    /// Works out the networks' states from the ports and shows them.
    virtual void CheckPorts() = 0;
    /// The network rows' captions, and the brake entries of the current node's network.
    virtual void refreshNetworkRows() = 0;
    /// One detector pass over the hubs of both product ids (DalvorPIDclearAll,
    /// DalvorPIDadd for each id, PollForExar).
    virtual void pollPortDetector() = 0;
    /// PortsOpen := False, PortList := ports, PortsOpen := True.
    virtual void openForcedPorts(const QString& ports) = 0;
};

/// The node tree's work of the main loop (NodeTree).
class TreeTick {
public:
    virtual ~TreeTick() = default;
    /// Serves a click on the tree (attach the clicked node).
    virtual void ProcessTreeClick() = 0;
    /// Refreshes the nodes' state images.
    virtual void driveStateRefresh() = 0;
    /// TreeState := 1 for the node whose NodeIndex is index, 0 for every other node.
    virtual void setTreeStates(int index) = 0;
};

/// The node menus' work of the main loop (NodeSettingMenus).
class TickMenus {
public:
    virtual ~TickMenus() = default;
    /// The access level changed: the menus and the panels follow it.
    virtual void accessLevelRefresh() = 0;
    /// The resolution entries follow the attached node.
    virtual void UpdateResProc() = 0;
};

/// The network the main loop serves (MainSession).
class LoopNetwork {
public:
    virtual ~LoopNetwork() = default;
    /// The network object is set (TimerTick does nothing otherwise).
    virtual bool hasNetwork() const = 0;
    /// Number of nodes in the network object's Nodes (0 without one).
    virtual int nodeCount() const = 0;
    /// The supervisor's PortText ("" without one).
    virtual QString supervisorPortText() const = 0;
    /// ResetNode of the current node, when there is one.
    virtual void resetCurrentNode() = 0;
};

/// Attaching the pending node (NodeAttach).
class AttachProc {
public:
    virtual ~AttachProc() = default;
    /// Stops the current node's live acquisition when it is running (before another attach).
    virtual void stopLiveAcquisition() = 0;
    /// Attaches the node the session holds as pending.
    virtual void AttachNodeProc() = 0;
};

} // namespace halvane
