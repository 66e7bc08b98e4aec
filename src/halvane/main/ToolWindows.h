#pragma once
// The tool windows, setup dialogs and prompts of the main window: the list of
// open windows in the order they were opened, the finders, the show
// procedures (one general procedure over one table), the chaining events
// between dialogs, the scope panel's legend requests, the firmware window, the
// tuning wizard, and the re-attach and release of every open tool window on a
// node change.
//
// Every window is made by the ToolWindowRegistry. A type the registry does not
// have is not shown (and its menu entry is disabled by the window). A window
// leaves the list when it is closed (by its user, by a modal show's end, or by
// the main window).

#include "halvane/main/HotKeyActions.h"
#include "halvane/main/PartContracts.h"
#include "panels/scope/ScopePanelEvents.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <cstdint>
#include <functional>


namespace netlib {
class NetLib;
class PhysDriveObj;
} // namespace netlib
namespace uitools {
class ToolWindow;
}

namespace panels {
class MotorPanel;
}
namespace panels {
class ScopePanel;
}

namespace halvane {

class AutoTuner;
class FlashingEvents;
class MainTrace;
class MainSession;
class ToolWindowRegistry;
class ToolWindowsHost;

class ToolWindows : public QObject,
                    public HotKeyToolWindows,
                    public FirmwareWindowSteps,
                    public WizardOpener,
                    public ToolWindowRelease,
                    public panels::ScopeLegendEvents {
    Q_OBJECT
public:
    /// One row of the show table: the window type, the menu entry that shows it
    /// ("" none), and how it is shown.
    struct Show {
        const char* type;
        const char* menu;
        bool modal;
        bool hourglass;
        /// The kept member that holds the window between shows ("" none).
        const char* member;
        bool networkTest;
        /// False: the first failing step ends the procedure and reaches the caller.
        bool ignoreErrors;
    };
    /// The show table: every window type the main window shows through its menus or procedures.
    static const QList<Show>& table();
    /// The row of a window type; null when the type is not in the table.
    static const Show* rowOf(const QString& type);
    /// The window type a menu entry shows ("" when the entry shows no window).
    static QString typeOfMenu(const QString& menuName);

    ToolWindows(MainSession& session, MainTrace& log, const ToolWindowRegistry& registry, ToolWindowsHost& host,
                panels::ScopePanel& scope, panels::MotorPanel& motorPanel, AutoTuner& tuner, QWidget* mainWindow,
                QObject* parent = nullptr);
    ~ToolWindows() override;
    /// Who answers the firmware-update window's events (the composition sets it; none: they
    /// go unanswered).
    void setFlashingEvents(FlashingEvents* events) { m_flashing = events; }
    /// The node menus a re-attach and a release set, and the node values the
    /// attach watches; given at composition, once the menus and the attach exist.
    void setNodeParts(AttachMenus* menus, NodeBindings* bindings) {
        m_menus = menus;
        m_bindings = bindings;
    }

    /// A new window of the type from the registry (null when there is none).
    uitools::ToolWindow* create(const QString& typeName) const;
    /// The open windows, in the order they were opened.
    QList<uitools::ToolWindow*> openWindows() const;
    /// The first open window of that type name (exact), or null.
    uitools::ToolWindow* FindForm(const QString& className) const;
    /// A kept member (m_frmInputs, m_frmNodeStop, m_frmLimSw, m_frmSoftLim,
    /// m_frmOnDisable, m_frmHomeActions, m_frmStatLgnd) by name; null when empty.
    uitools::ToolWindow* dialogMember(const QString& memberName) const;
    /// Closes every window this object made (the main window goes).
    void destroyAll();

    /// Number of releases and re-attaches run so far.
    int releaseCount() const { return m_releaseCount; }
    int reattachCount() const { return m_reattachCount; }

    // Show procedures.
    void ShowInputSetupDlg();
    void ShowTrqLimitDlg(bool shortForm);
    void ShowHomingSetupDlg();
    void ShowSoftLimDlg();
    void ShowFineTuningDlg();
    void ShowOpModeDlg();
    void ShowBlowerSetupDlg();
    void ShowHomingActionDlg();
    void mnuHomingActions_Click();
    void ShowTrackingLimitDlg();
    void ShowMoveDoneDlg();
    void ShowFilteringDlg();
    void ShowEstopDecelDlg(std::int32_t caller);
    void ShowRegenSetupDlg();
    void ShowOnDisableDlg();
    void ShowHVMonitorDlg();
    void ShowTechSupportDlg();
    void ShowTuningSetupDlg() override;
    void ShowAutoTuneMonitor();
    void ShowShutdownsDlg();
    void ShowAccEnhDlg();
    void ShowSoftInputsDlg();
    void ShowROSetupDlg();
    void ShowNodeStopDlg();
    void ShowLimitSwitchDlg();
    void mnuEditMotorIDitem_Click();
    void winScriptItem_Click();
    void winMultiCommand_Click();
    void CloseTechSupport() override;
    void CloseTuningSetup() override;

    /// One prompt window: attached, shown modally (centred), released; its ExitType.
    /// A prompt this version does not have answers 0 (go on as usual); -1 when the
    /// window went away while it was shown.
    int runPrompt(const QString& typeName);
    /// Closes an open tuning wizard.
    void CloseWizard();
    /// Finds or makes the tuning wizard, attaches it, gives it the tuner and shows it.
    void openAutotuneWizard(bool modeless) override;

    // The firmware window (throw on failure).
    void firmwareWindowAttach(netlib::NetLib* net, netlib::PhysDriveObj*& node) override;
    void firmwareWindowShowModal() override;
    void firmwareWindowRelease() override;

    // The scope panel's legend events (the panel is given them at composition).
    void ShowLegend() override;
    void ShowStatusLegend() override;
    void UpdateTransientException(const QString& newMsg) override;

    void ReattachToolWindows();
    void ReleaseToolWindows() override;

private:
    using Member = QPointer<uitools::ToolWindow>;
    /// What a show procedure adds to the general procedure.
    struct Steps {
        std::function<void(uitools::ToolWindow&)> beforeAttach;
        std::function<void(uitools::ToolWindow&)> afterAttach;
        /// Replaces the attach (MyApp, NetRefs).
        std::function<void(uitools::ToolWindow&)> bind;
    };
    void show(const char* type, const Steps& steps = {});
    Member* memberNamed(const char* name);
    QList<Member*> members();
    void loadForm(uitools::ToolWindow* w);
    void unloadForm(uitools::ToolWindow* w);
    bool isHeld(const uitools::ToolWindow* w) const;
    void setMember(Member& member, uitools::ToolWindow* value);
    void attachToolWindow(uitools::ToolWindow* w);
    void wire(uitools::ToolWindow* w);
    uitools::ToolWindow* FindTdvScopeLegend();
    void GetStatusLegend();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void trace(const QString& text) const;
    /// A window with no stored placement opens clear of the main window's menu bar and motor panel.
    void placeClearOfMainWindow(QWidget* w) const;
    /// A window about to open is moved (and shrunk where it cannot fit) wholly onto the work area
    /// it opens on (the main window's screen when it has none of its own).
    void keepOnScreen(QWidget* w) const;

    MainSession& m_session;
    MainTrace& m_log;
    const ToolWindowRegistry& m_registry;
    ToolWindowsHost& m_host;
    panels::ScopePanel& m_scope;
    panels::MotorPanel& m_motorPanel;
    AutoTuner& m_tuner;
    QWidget* m_mainWindow;
    FlashingEvents* m_flashing = nullptr;
    AttachMenus* m_menus = nullptr;
    NodeBindings* m_bindings = nullptr;

    QList<Member> m_forms;
    /// Windows whose events and close this object already follows.
    QList<Member> m_wired;
    Member m_frmInputs;
    Member m_frmNodeStop;
    Member m_frmLimSw;
    Member m_frmSoftLim;
    Member m_frmOnDisable;
    Member m_frmHomeActions;
    Member m_frmStatLgnd;
    Member m_flashForm;
    int m_releaseCount = 0;
    int m_reattachCount = 0;
};

} // namespace halvane
