#pragma once
// What the motor commands ask of the main window beyond the session's state:
// the tree's rename, the offline view, the scope panel, the firmware-update
// window, the settings dialog and closing the program.

#include <QtCore/QString>

namespace netlib {
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace halvane {

class MotorCommandsHost {
public:
    virtual ~MotorCommandsHost() = default;
    /// A node name is being edited in the tree.
    virtual bool renameInProgress() const = 0;
    /// Ends the tree's in-place edit with the text typed so far (a queued Enter
    /// key to the active window) and clears the rename-in-progress flag.
    virtual void endTreeRename() = 0;
    /// The offline panel's message.
    virtual void setOfflineMessage(const QString& text) = 0;
    virtual void SetupOfflineView(bool forceOffline) = 0;
    /// Creates the firmware-update window and attaches it (AttachFrame with the
    /// network object, node, the main window and nothing); node may be replaced
    /// by the node object the window hands back. Throws on failure.
    virtual void firmwareWindowAttach(netlib::NetLib* net, netlib::PhysDriveObj*& node) = 0;
    /// Shows the firmware-update window modally; throws on failure.
    virtual void firmwareWindowShowModal() = 0;
    /// ReleaseFrame of the firmware-update window; throws on failure.
    virtual void firmwareWindowRelease() = 0;
    /// Opens the application settings dialog modally.
    virtual void showPreferences() = 0;
    /// Unloads the main window (ends the program).
    virtual void unloadMainWindow() = 0;
};

} // namespace halvane
