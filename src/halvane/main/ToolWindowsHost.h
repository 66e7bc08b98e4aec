#pragma once
// What the tool windows ask of the main window: centring a window over it. The
// menus and the node bindings of a re-attach and a release are the parts' own
// (ToolWindows::setNodeParts).

class QWidget;

namespace halvane {

class ToolWindowsHost {
public:
    virtual ~ToolWindowsHost() = default;
    /// Centres w over the main window, never above its top edge.
    virtual void centerOverMain(QWidget* w) = 0;
};

} // namespace halvane
