#pragma once
// The main window's commands that act on the motors themselves: E-stop, enable
// and disable all motors, clear the stop and the exceptions, the two brake
// outputs of the attached motor, node resets, exception history, RMS peak, zero
// position, firmware update, the settings dialog and Exit; and the small
// procedures the rest of the window calls: UpdateBrakeInfoProc, DisableNow and
// FlashMode.
//
// The window owns the state and the other windows; it hands them over through
// Host and forwards the clicks (handleClick, or the procedures by name). Menu
// entries are reached through the window's MainMenuBar.
//
// Unless a procedure says otherwise, each statement that fails is skipped and
// the next one runs (the commands report nothing to the user). E-Stop All is the
// exception: it always runs, whatever the busy flag, tries every node, and
// reports each node it could not stop in the message log and the trace.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <cstdint>

class MainMenuBar;

namespace netlib {
class NetLib;
class PhysDriveObj;
class ValueObj;
} // namespace netlib

class MotorCommands : public QObject {
    Q_OBJECT
public:
    /// What the main window provides.
    class Host {
    public:
        virtual ~Host() = default;
        /// The network object (NetworkRef), or null.
        virtual netlib::NetLib* NetworkRef() const = 0;
        /// The attached node, or null.
        virtual netlib::PhysDriveObj* currentNode() const = 0;
        virtual void setCurrentNode(netlib::PhysDriveObj* node) = 0;
        /// The busy flag (a tree selection or a units / AC-source choice in progress).
        virtual bool busy() const = 0;
        /// The access-level flag: the current node's access level is at least 2.
        virtual bool level2() const = 0;
        /// A node name is being edited in the tree.
        virtual bool renameInProgress() const = 0;
        /// Ends the tree's in-place edit with the text typed so far (a queued Enter
        /// key to the active window) and clears the rename-in-progress flag.
        virtual void endTreeRename() = 0;
        /// The flash-mode flag.
        virtual bool InFlashMode() const = 0;
        virtual void setFlashModeFlag(bool on) = 0;
        /// OfflineSubForm.DisplayMsg.
        virtual void setOfflineMessage(const QString& text) = 0;
        virtual void SetupOfflineView(bool forceOffline) = 0;
        /// The RMS values bound at attach: 71, 449 (null when the node lacks it) and 103.
        virtual netlib::ValueObj* rmsValue(int number) const = 0;
        /// The scope panel's ClearAlerts.
        virtual void scopeClearAlerts() = 0;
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
        /// One line of the message log.
        virtual void AddMessage(const QString& text) = 0;
        /// The window's trace (its type name in front).
        virtual void TraceLine(const QString& text, int mask) = 0;
    };

    /// Stop codes passed to NodeStop.
    static constexpr int kStopCodeEStopAll = 17;
    static constexpr int kStopCodeClear = 248;

    /// Brake modes as the driver library takes them.
    enum BrakeMode : std::int32_t { BrakeAuto = 0, BrakeEngaged = 1, BrakeReleased = 2 };

    MotorCommands(Host& host, MainMenuBar& menus, QObject* parent = nullptr);

    /// Runs the click procedure of a menu entry of this class; false when the entry is not one of them.
    bool handleClick(const QString& name, int index);

    // Click procedures.
    void mnuEStopItem_Click();
    void mnuClrEStopItem_Click();
    void nodeResetAlertsItem_Click();
    void mnuEnableAll_Click();
    void mnuDisableAll_Click();
    void actionBrake0Auto_Click() { SetBrakeMode(0, BrakeAuto); }
    void actionBrake0Engaged_Click() { SetBrakeMode(0, BrakeEngaged); }
    void actionBrake0Released_Click() { SetBrakeMode(0, BrakeReleased); }
    void actionBrake1Auto_Click() { SetBrakeMode(1, BrakeAuto); }
    void actionBrake1Engaged_Click() { SetBrakeMode(1, BrakeEngaged); }
    void actionBrake1Released_Click() { SetBrakeMode(1, BrakeReleased); }
    void resetNode_Click();
    void resetAllNodes_Click();
    void driveClrShutdown_Click();
    void driveResetPeakRMSitem_Click() { ResetPeakRMS(); }
    void driveZeroItem_Click();
    void FWupdateItem_Click();
    void filePreferences_Click();
    void fileExitItem_Click();
    /// The status legend's ClearAlerts event.
    void m_frmStatLgnd_ClearAlerts();

    // Procedures the window calls.
    void SetBrakeMode(int brake, std::int32_t mode);
    /// Check marks and visibility of the brake submenus from the driver library.
    /// Errors of the network library reach the caller.
    void UpdateBrakeInfoProc();
    void ResetPeakRMS();
    /// Disables the attached motor without its disable delay (parameter 410 set to
    /// 0 around the disable and put back afterwards).
    void DisableNow();
    void FlashMode(bool going);
    bool InFlashMode() const { return m_host.InFlashMode(); }

private:
    enum class AllNodes { EStop, ClearEStop, Enable, Disable };
    void allNodesCommand(AllNodes what);
    void resetCommand(bool allNodes);
    void trace(const QString& text) const { m_host.TraceLine(text, -1); }

    Host& m_host;
    MainMenuBar& m_menus;
};
