#pragma once
// The program's main window: the window and its controls, the members other
// windows call, and the wiring of the parts that do the work. The state of the
// main loop and of the attached node is the MainSession's; each concern is a
// class of its own working on that session:
//
//   NetworkStates     network states and errors, the operating mode's refusals, ports
//   NodeAttach        attaching a node, the on-connect prompts, the tuner's events
//   PanelHost         the hosted panels and the offline / unusable-node views
//   DriverEventFeed   the driver events and the message log
//   ToolWindows       finders, show procedures, chaining, re-attach and release
//   NodeTree, MotorCommands, NodeSettingMenus, MainHotKeys, MainTickDispatcher
//
// The window is given a ToolWindowRegistry: every tool window, the scope and
// motor panels, the tuner and the motor-file procedures are made through it
// (tests give recording ones). The window composes the parts: a part that needs
// another gets its contract at composition (the Parts of NodeAttach,
// MotorCommands, NetworkStates and the tick dispatcher, the hot keys' actions,
// the tuner's events to NodeAttach, the firmware window's to MotorCommands) and
// follows the session's signals; the window relays nothing between parts. The
// host interfaces the window implements (its own widgets and objects) are
// listed in docs/architecture.md.
//
// Controls are created in code with their layout names as object names. Menu
// entries are reached by object name (MainMenuBar gives each its design name).

#include "halvane/main/HotKeyActions.h"
#include "halvane/main/MainTrace.h"
#include "halvane/main/MainTickServices.h"
#include "halvane/files/ConfigReportCommands.h"
#include "halvane/foundation/SystemHelpViewer.h"
#include "halvane/main/MainSession.h"
#include "halvane/main/MotorCommandsHost.h"
#include "halvane/main/NodeAttachHost.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/main/ToolWindowsHost.h"
#include "panels/scope/ScopePanelEvents.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QMainWindow>
#include <cstdint>
#include <memory>

namespace panels {
class DalOwzTemplateCtl;
} // namespace panels
class QLabel;
namespace panels {
class MotorPanel;
}
namespace panels {
class ScopePanel;
}
namespace controls {
class Tree;
} // namespace controls
namespace netlib {
class AppEvents;
class CTimerMM;
class DrvEvents;
class FieldObj;
class NetAdapter;
class NetLib;
class NetSupervisor;
class OutsideError;
class PhysDriveObj;
class ValueObj;
} // namespace netlib
namespace uitools {
class HotKeyObj;
class ToolWindow;
class UIuserControl;
} // namespace uitools

namespace halvane {

class MainHotKeys;
class MainTickDispatcher;
class MotorCommands;
class NodeSettingMenus;
class HotKeyProcessorObj;
class MainMenuBar;
class MsgForm;
class PerformanceTimerObj;
class AutoTuner;
class MotorJournals;
class DriverEventFeed;
class NetworkStates;
class PanelHost;
class NodeAttach;
class MotorFileCommands;
class MotorFileHost;
class HelpCommands;
class MenuCommandPart;
class ToolWindows;
class NodeTree;
class WinHook;
class portDetector;


class frmHalvaneMain : public QMainWindow,
                       public MainTrace,
                       private MainTickServices,
                       private MotorCommandsHost,
                       private ToolWindowsHost,
                       private halvane::ConfigReportHost,
                       private NodeAttachHost,
                       private panels::ScopeHeightEvents {
    Q_OBJECT
public:
    /// The main window with the windows of registry (the program gives
    /// productionRegistry(), tests recording ones) and the program's journals of the motors'
    /// temporary changes, which outlive the window (the tuner and the windows are given them).
    frmHalvaneMain(ToolWindowRegistry registry, MotorJournals& journals, QWidget* parent = nullptr);
    ~frmHalvaneMain() override;

    static QString typeName() { return QStringLiteral("frmHalvaneMain"); }

    // =====================================================================
    // Public members (in the order of the window's interface)
    // =====================================================================
    /// Clamps treeWidth to [1500, window width - 1500] twips (upper clamp last),
    /// writes it back and sets the node tree's width to it.
    void SizeControls(float& treeWidth);
    bool MainForm() const { return m_mainForm; }
    void setMainForm(bool newState);
    void setNetworkRef(netlib::NetLib* newValue);
    /// Version texts of the hosted panel controls.
    QStringList ControlVersionReport() override;
    /// The configuration report's commands (its window, once shown).
    halvane::ConfigReportCommands* configReport() const { return m_configReport; }

    // =====================================================================
    // The session, the widgets and the parts, for the tests (and the session for the start-up)
    // =====================================================================
    /// The state of the main loop and of the attached node.
    MainSession& session() { return m_session; }
    const MainSession& session() const { return m_session; }
    MainHotKeys* mainHotKeys() const { return m_mainKeys.get(); }
    panels::DalOwzTemplateCtl* offlineSubForm() const { return OfflineSubForm; }
    panels::ScopePanel* scopePanel() const { return ScopeFormBrx1; }
    panels::MotorPanel* motorPanel() const { return DalZorbCtl1; }
    AutoTuner* autoTuner() const { return m_autoTuner; }
    MotorFileCommands* motorFileProcs() const { return m_motorFiles.get(); }
    controls::Tree* nodeTree() const { return NodeTreeView; }

    // =====================================================================
    // Menu bar and tool windows
    // =====================================================================
    MainMenuBar* menus() const { return m_menuBar; }
    NodeSettingMenus* nodeSettingMenus() const { return m_nodeSettings; }
    /// Carries out the click of a menu entry (the array name and index for array elements,
    /// else the entry's name and -1); what MainMenuBar::entryTriggered reaches. The
    /// command of a part (motor commands, node settings), else the window of the show
    /// table that names the entry, else a named command of the window (motor files,
    /// report, message log, help). False when the entry has no procedure.
    bool menuEntryClicked(const QString& name, int index);
    /// The tool windows, dialogs and prompts the main window opens.
    ToolWindows& toolWindows() const { return *m_toolWindows; }

    // =====================================================================
    // Life cycle (Form_Initialize runs in the constructor)
    // =====================================================================
    void Form_Load();
    void Form_Unload();
    /// Window-message handler of WinHook1: activation (6) and power broadcast (0x218).
    /// Linux delivers no power broadcast to the program; the handler is the entry
    /// for the suspend (wParam 4) and resume (wParam 18) notifications.
    void WinHook1_Message(int msg, std::intptr_t wParam);

    // =====================================================================
    // The parts that do the work, and the ticks
    // =====================================================================
    /// Network states and errors, the operating mode's refusals, the ports.
    NetworkStates& networkStates() const { return *m_networkStates; }
    /// The driver events and the message feed.
    DriverEventFeed& driverEventFeed() const { return *m_feed; }
    /// Attaching a node and the on-connect prompts.
    NodeAttach& nodeAttach() const { return *m_attach; }
    MotorCommands& motorCommands() const { return *m_motorCmds; }
    /// The hosted panels and the offline and unusable-node views.
    PanelHost& panelHost() const { return *m_panelHost; }

protected:
    void closeEvent(QCloseEvent* e) override;
    /// Closes the other visible windows, last loaded first (the message log excepted); false as soon
    /// as one refuses, the rest left open.
    bool closeOtherWindows();
    void resizeEvent(QResizeEvent* e) override;

private:
    // =====================================================================
    // Life cycle
    // =====================================================================
    void Form_Initialize();
    void Form_Resize();
    void buildControls();
    void TraceLine(const QString& text, int mask) override;
    void dropNetworkObject();
    /// Makes the hot keys (once) with the parts that carry their actions out.
    void makeHotKeys();


    // =====================================================================
    // Main loop: MainTickServices
    // =====================================================================
    void hotKeyPoll() override;
    void timerTickFailed(const QString& description) override;
    void showWindow() override;
    void UpdateFormCaption() override;
    double elapsedMs() const override;
    void UpdateFocus(bool enable) override;
    void backgroundStepFailed(const QString& step, const QString& description) override;

    // =====================================================================
    // Panel hosting and views
    // =====================================================================
    void ScopeFormBrx1_ScopeHeightChanged(int newHeight);
    void applyScopeHeight();
    /// The tree, the panel area and the scope panel follow the window's size.
    void layoutControls();

    // =====================================================================
    // MotorCommandsHost
    // =====================================================================
    void setOfflineMessage(const QString& text) override;
    void showPreferences() override;
    void unloadMainWindow() override;

    // =====================================================================
    // Menus: the window's own click procedures
    // =====================================================================
    void buildMenuBar();

    // =====================================================================
    // ToolWindowsHost, panels::ScopeHeightEvents
    // =====================================================================
    void centerOverMain(QWidget* w) override;
    void ScopeHeightChanged(int newHeight) override { ScopeFormBrx1_ScopeHeightChanged(newHeight); }
    /// Disables, with a tool tip, the menu entries of windows this version does not have.
    void disableUnavailableEntries();

    // =====================================================================
    // State
    // =====================================================================
    // The state of the main loop and of the attached node.
    MainSession m_session;
    QList<QMetaObject::Connection> m_netConnections;

    // Owned objects.
    std::unique_ptr<MainTickDispatcher> m_ticks;
    HotKeyProcessorObj* m_hotKeyProc = nullptr;
    /// The window's hot keys (m_hotKeys, m_hkTechSupport, ...) and the two modes
    /// (m_devMode, m_techSupport); their actions are the parts'.
    std::unique_ptr<MainHotKeys> m_mainKeys;
    std::unique_ptr<HotKeyActions> m_hotKeyActions;
    portDetector* m_zorbDiagDetect = nullptr;
    NodeTree* m_nodeTree = nullptr; ///< the node tree's logic on NodeTreeView
    /// Where the keyboard was when UpdateFocus disabled the window's controls (another window came
    /// in front): it goes back there when they are enabled again.
    QPointer<QWidget> m_keyboardWasAt;
    /// The tree has had the keyboard once: the first time the window's controls worked.
    bool m_treeHadKeyboard = false;
    AutoTuner* m_autoTuner = nullptr;
    std::unique_ptr<halvane::MotorFileHost> m_motorFileHost;
    std::unique_ptr<MotorFileCommands> m_motorFiles;
    DriverEventFeed* m_feed = nullptr;
    NetworkStates* m_networkStates = nullptr;
    /// The configuration report and its window.
    halvane::ConfigReportCommands* m_configReport = nullptr;
    std::unique_ptr<PerformanceTimerObj> m_stopwatch;
    /// The desktop's viewer of the help menu's files and About box.
    SystemHelpViewer m_helpViewer;
    std::unique_ptr<HelpCommands> m_helpCommands;
    /// The parts that run menu entries, in the order a click reaches them.
    QList<MenuCommandPart*> m_menuParts;

    // Menu bar and its two command classes.
    MainMenuBar* m_menuBar = nullptr;
    MotorCommands* m_motorCmds = nullptr;
    NodeSettingMenus* m_nodeSettings = nullptr;

    // The windows of this version and the tool windows made from them.
    ToolWindowRegistry m_registry;
    ToolWindows* m_toolWindows = nullptr;

    // Controls.
    WinHook* WinHook1 = nullptr;
    controls::Tree* NodeTreeView = nullptr;
    QLabel* TopLeftHeightTargetLbl = nullptr;
    QLabel* ImageBrxLogo = nullptr;
    QLabel* portLabel = nullptr;
    panels::ScopePanel* ScopeFormBrx1 = nullptr;
    panels::MotorPanel* DalZorbCtl1 = nullptr;
    panels::DalOwzTemplateCtl* OfflineSubForm = nullptr;
    panels::DalOwzTemplateCtl* DalPlaceHolderSubForm = nullptr;
    PanelHost* m_panelHost = nullptr;
    NodeAttach* m_attach = nullptr;

    // Flags.
    bool m_mainForm = false;
    bool m_loaded = false;
    bool m_unloaded = false;
    int m_scopeHeight = 0; ///< twips
};

} // namespace halvane
