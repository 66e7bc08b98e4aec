#pragma once
// What the tool windows ask of the main window: centring a window over it and
// the menu and node-binding steps of a re-attach and a release.

class QWidget;

namespace halvane {

class ToolWindowsHost {
public:
    virtual ~ToolWindowsHost() = default;
    /// Centres w over the main window, never above its top edge.
    virtual void centerOverMain(QWidget* w) = 0;
    /// The alert summary line of the attached node (a node reporting an alert).
    virtual void UpdateAlertSummary() = 0;
    /// Resets the operating-mode menu.
    virtual void ModeMenuClear() = 0;
    /// Drops the node values the main window watches.
    virtual void dropNodeBindings() = 0;
};

} // namespace halvane
