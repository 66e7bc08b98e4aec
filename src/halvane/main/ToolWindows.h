#pragma once
// The tool windows, setup dialogs and prompts of the main window: the list of
// open windows in the order they were opened, the finders, the show table (one
// row a window: its menu entry, how it is shown and its own set-up) with the
// one general procedure that opens its rows, the chaining events between
// dialogs, the scope panel's legend requests, the firmware window, the tuning
// wizard, and the re-attach and release of every open tool window on a node
// change.
//
// A menu entry named in a row opens its window through openFromMenu: a new
// window needs its row here and its entry in resources/menus/MainMenuBar.tsv.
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
    /// What a window needs besides the general procedure, each step optional. caller
    /// says who asked: 0 its menu entry (or a procedure of the main window), 1 the
    /// dialog whose button asked for it (the chaining events).
    struct Setup {
        /// False: nothing is shown (the step may close what the refusal ends).
        bool (*mayOpen)(ToolWindows& tools) = nullptr;
        /// Before the attach (the E-stop dialog's Caller).
        void (*before)(ToolWindows& tools, uitools::ToolWindow& w, int caller) = nullptr;
        /// Instead of the attach (MyApp, NetRefs).
        void (*bind)(ToolWindows& tools, uitools::ToolWindow& w) = nullptr;
        /// After the attach, before the show (the torque-limit dialog's ShortForm).
        void (*after)(ToolWindows& tools, uitools::ToolWindow& w, int caller) = nullptr;
        /// A window with a procedure of its own, run instead of the general one.
        void (*open)(ToolWindows& tools) = nullptr;
    };
    /// One row of the show table: the window type, the menu entry that shows it
    /// ("" none), how it is shown and its own set-up.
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
        Setup setup = {};
    };
    /// The show table: every window type the main window shows through its menus or procedures.
    static const QList<Show>& table();
    /// The row of a window type; null when the type is not in the table.
    static const Show* rowOf(const QString& type);
    /// The row whose menu entry is menuName; null when the entry shows no window.
    static const Show* rowOfMenu(const QString& menuName);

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

    /// Opens a window of the show table as its row says: its refusal, the general
    /// procedure (found or made, attached, shown) with its set-up, or its own procedure.
    /// caller: see Setup. A type not in the table is not shown.
    void open(const QString& type, int caller = 0);
    /// The click of a menu entry: opens the window whose row names the entry (errors
    /// skipped, as every menu procedure does). False when no row names it.
    bool openFromMenu(const QString& menuName);

    // The hot keys' tuning-support toggle.
    void ShowTuningSetupDlg() override;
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
    /// The general procedure of a row.
    void show(const Show& how, int caller);
    // The windows with procedures of their own.
    void openMotorIdentity();
    void openScriptTool();
    void openMultiCommand();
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
