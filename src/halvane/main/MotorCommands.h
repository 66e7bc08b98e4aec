#pragma once
// The main window's commands that act on the motors themselves: E-stop, enable
// and disable all motors, clear the stop and the exceptions, the two brake
// outputs of the attached motor, node resets, exception history, RMS peak, zero
// position, firmware update, the settings dialog and Exit; and the small
// procedures the rest of the window calls: UpdateBrakeInfoProc, DisableNow and
// FlashMode.
//
// The state is the MainSession's; what only the window can do (the tree's
// rename, the offline view, the scope panel, the firmware window, the settings
// dialog, closing) is reached through MotorCommandsHost. The window forwards
// the clicks (handleClick, or the procedures by name). Menu entries are reached
// through the window's MainMenuBar.
//
// Unless a procedure says otherwise, each statement that fails is skipped and
// the next one runs (the commands report nothing to the user). E-Stop All is the
// exception: it always runs, whatever the busy flag, tries every node, and
// reports each node it could not stop in the message log and the trace; each
// node it stopped gets its alert line in the message log at once.
//
// A stop keeps its latch through a network's restart: a network E-Stop All could not reach whole
// (restarting, its motors not listed or not answering) or that firmware is being written on (it is
// restarted and reset meanwhile) is owed the stop, which goes to each of its motors as soon as the
// network is back (its state 1, before the tick that follows). While a stop is owed, Enable All is
// refused; Clear E-Stop ends it. A firmware window closed without writing leaves the networks as
// they are (no restart: no motor is touched).

#include "halvane/foundation/MenuCommandPart.h"
#include "halvane/main/FlashingEvents.h"
#include "halvane/main/HotKeyActions.h"
#include "halvane/main/PartContracts.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <cstdint>


namespace netlib {
class NetAdapter;
class NetLib;
class PhysDriveObj;
class ValueObj;
} // namespace netlib

namespace halvane {

class MainTrace;
class MessageFeed;
class MainMenuBar;
class MainSession;
class MotorCommandsHost;

class MotorCommands : public QObject,
                      public FlashingEvents,
                      public HotKeyMotorCommands,
                      public BrakeMenus,
                      public MenuCommandPart {
    Q_OBJECT
public:
    /// Stop codes passed to NodeStop.
    static constexpr int kStopCodeEStopAll = 17;
    static constexpr int kStopCodeClear = 248;

    /// Brake modes as the driver library takes them.
    enum BrakeMode : std::int32_t { BrakeAuto = 0, BrakeEngaged = 1, BrakeReleased = 2 };

    /// The other parts the commands reach: the node tree's rename, the panel
    /// host's offline view and the tool windows' firmware-update window.
    struct Parts {
        TreeRename& tree;
        PanelArea& offline;
        FirmwareWindowSteps& firmware;
    };

    MotorCommands(MainSession& session, MainTrace& log, MessageFeed& messages, MotorCommandsHost& host, Parts parts, MainMenuBar& menus,
                  QObject* parent = nullptr);

    /// Runs the click procedure of a menu entry of this class; false when the entry is not one of them.
    bool handleClick(const QString& name, int index) override;

    // Click procedures.
    void mnuEStopItem_Click() override;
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
    void driveZeroItem_Click() override;
    void FWupdateItem_Click();
    void filePreferences_Click();
    void fileExitItem_Click();

    // Procedures the window calls.
    void SetBrakeMode(int brake, std::int32_t mode);
    /// Check marks and visibility of the brake submenus from the driver library.
    /// Errors of the network library reach the caller.
    void UpdateBrakeInfoProc() override;
    void ResetPeakRMS();
    /// Disables the attached motor without its disable delay (parameter 410 set to
    /// 0 around the disable and put back afterwards).
    void DisableNow();
    /// Enters or leaves the firmware-update state (the main window holds still; leaving restarts
    /// the networks).
    void FlashMode(bool going);
    bool InFlashMode() const;
    /// The update window begins to write firmware: the offline view says so.
    void FlashingStarted() override;
    /// Networks owed an E-Stop All (see above).
    QList<netlib::NetAdapter*> stopOwed() const;

private:
    enum class AllNodes { EStop, ClearEStop, Enable, Disable };
    void allNodesCommand(AllNodes what);
    /// The alert line of a node E-Stop All stopped, unless the attach follows its register.
    void logStoppedNode(netlib::PhysDriveObj* node);
    void resetCommand(bool allNodes);
    /// After E-Stop All: owes the stop to every open network it did not reach whole.
    void oweStop(netlib::NetLib* net, const QList<netlib::PhysDriveObj*>& stopped);
    /// Sends the owed stop to the network's motors; drop: it is owed no more.
    void payStop(netlib::NetAdapter* adapter, bool drop);
    void bindSupervisor();
    void networkChanged(netlib::NetAdapter* adapter, int state);
    void trace(const QString& text) const;

    MainSession& m_session;
    MainTrace& m_log;
    MessageFeed& m_messages;
    MotorCommandsHost& m_host;
    Parts m_parts;
    MainMenuBar& m_menus;
    QList<QPointer<netlib::NetAdapter>> m_stopOwed;
    /// Networks the program restarted that are not back yet (FlashMode(False) after a write).
    QList<QPointer<netlib::NetAdapter>> m_restarting;
    QMetaObject::Connection m_superConnection;
    bool m_flashWritten = false; ///< the firmware window wrote firmware since FlashMode(True)
};

} // namespace halvane
