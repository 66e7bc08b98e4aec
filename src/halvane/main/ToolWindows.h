#pragma once
// The tool windows, setup dialogs and prompts of the main window: the list of
// open windows in the order they were opened, the finders, the one general
// procedure that opens a window as its registration says (WindowRegistration.h),
// the kept windows, the scope panel's legend requests, the firmware window, the
// tuning wizard, and the re-attach and release of the open tool windows on a
// node change, in the places the registrations give their steps.
//
// A menu entry that a registration names opens its window through openFromMenu:
// a new window is registered by its own folder and has its entry in
// resources/menus/MainMenuBar.tsv.
//
// Every window is made by the ToolWindowRegistry. A type the registry does not
// have is not shown (and its menu entry is disabled by the window). A window
// leaves the list when it is closed (by its user, by a modal show's end, or by
// the main window).

#include "halvane/foundation/MenuCommandPart.h"
#include "halvane/main/HotKeyActions.h"
#include "halvane/main/PartContracts.h"
#include "halvane/main/WindowRegistration.h"
#include "panels/scope/ScopePanelEvents.h"

#include <QtCore/QHash>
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
class MotorJournals;
class FlashingEvents;
class MainTrace;
class MainSession;
class ToolWindowRegistry;
class ToolWindowsHost;

class ToolWindows : public QObject,
                    public WindowContext,
                    public MenuCommandPart,
                    public HotKeyToolWindows,
                    public FirmwareWindowSteps,
                    public WizardOpener,
                    public ToolWindowRelease,
                    public panels::ScopeLegendEvents {
    Q_OBJECT
public:
    ToolWindows(MainSession& session, MainTrace& log, const ToolWindowRegistry& registry,
                ToolWindowsHost& host, panels::ScopePanel& scope, panels::MotorPanel& motorPanel,
                AutoTuner& tuner, MotorJournals& journals, QWidget* mainWindow, QObject* parent = nullptr);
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
    /// The window the shell keeps for a kept type (open or not); null when none.
    uitools::ToolWindow* kept(const QString& type) const;
    /// Closes every window this object made (the main window goes).
    void destroyAll();

    /// Number of releases and re-attaches run so far.
    int releaseCount() const { return m_releaseCount; }
    int reattachCount() const { return m_reattachCount; }

    /// Opens a registered window as its registration says: its refusal, the general
    /// procedure (found or made, attached, shown) with its set-up, or its own procedure.
    /// caller: 0 its menu entry (or a procedure of the main window), 1 the dialog whose
    /// event asked for it. A type that is not registered is not shown.
    void open(const QString& type, int caller = 0) override;
    /// The click of a menu entry: opens the window whose registration names the entry
    /// (errors skipped, as every menu procedure does). False when none names it.
    bool openFromMenu(const QString& menuName);
    bool handleClick(const QString& name, int) override { return openFromMenu(name); }
    /// Opens the window that plays role, as open does.
    void openRole(ShellRole role) { open(typeOf(role)); }

    // The hot keys' tuning-support toggle.
    void ShowTuningSetupDlg() override;
    void CloseTechSupport() override;
    void CloseTuningSetup() override;

    /// One prompt window: attached, shown modally (centred), released; its ExitType.
    /// A prompt this version does not have answers 0 (go on as usual); -1 when the
    /// window went away while it was shown.
    int runPrompt(ShellRole prompt);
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

    // WindowContext: what the registrations' set-ups use.
    MainSession& session() const override { return m_session; }
    AutoTuner& tuner() const override { return m_tuner; }
    MotorJournals& journals() const override { return m_journals; }
    QObject& receiver() override { return *this; }
    uitools::ToolWindow* find(const QString& type) const override { return FindForm(type); }
    uitools::ToolWindow* make(const QString& type) override;
    uitools::ToolWindow* findOrMake(const QString& type) override;
    void unload(uitools::ToolWindow* w) override { unloadForm(w); }
    void attach(uitools::ToolWindow& w) override { attachToolWindow(&w); }
    void centerOverMain(QWidget* w) override;
    void answer(uitools::ToolWindow& w, const std::function<void()>& fn) override;
    uitools::ToolWindow* takeKept(const QString& type) override;
    void clearAlerts() override;
    void flashingStarted() override;
    void trace(const QString& text) const override;

private:
    using Member = QPointer<uitools::ToolWindow>;
    /// The type name of the window that plays role (empty when none does).
    QString typeOf(ShellRole role) const;
    /// The kept status legend.
    Member& statusLegend();
    int runPrompt(const QString& typeName);
    /// The general procedure of a registration.
    void show(const WindowRegistration& how, int caller);
    /// The kept slot of a kept type (made on first use); null for a type that is not kept.
    Member* keptSlot(const QString& type);
    void loadForm(uitools::ToolWindow* w);
    void unloadForm(uitools::ToolWindow* w);
    bool isHeld(const uitools::ToolWindow* w) const;
    void setMember(Member& member, uitools::ToolWindow* value);
    void attachToolWindow(uitools::ToolWindow* w);
    void wire(uitools::ToolWindow* w);
    uitools::ToolWindow* FindTdvScopeLegend();
    void GetStatusLegend();
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// A window with no stored placement opens clear of the main window's menu bar and motor panel.
    void placeClearOfMainWindow(QWidget* w) const;
    /// A window about to open is moved (and shrunk where it cannot fit) wholly onto the work area
    /// it opens on (the main window's screen when it has none of its own).
    void keepOnScreen(QWidget* w) const;
    /// One step of a node change, a failure traced under procedure and what.
    struct Step {
        int place;
        QString what;
        std::function<void()> run;
    };
    void runSteps(const char* procedure, QList<Step> steps);
    /// The registrations' steps of a node change (onReattach or onRelease), for a re-attach or not.
    void addWindowSteps(QList<Step>& steps, bool reattach);

    MainSession& m_session;
    MainTrace& m_log;
    const ToolWindowRegistry& m_registry;
    ToolWindowsHost& m_host;
    panels::ScopePanel& m_scope;
    panels::MotorPanel& m_motorPanel;
    AutoTuner& m_tuner;
    MotorJournals& m_journals;
    QWidget* m_mainWindow;
    FlashingEvents* m_flashing = nullptr;
    AttachMenus* m_menus = nullptr;
    NodeBindings* m_bindings = nullptr;

    QList<Member> m_forms;
    /// Windows whose events and close this object already follows.
    QList<Member> m_wired;
    /// The kept windows by type; the status legend and the firmware window are kept by their procedures.
    QHash<QString, Member> m_kept;
    int m_releaseCount = 0;
    int m_reattachCount = 0;
};

} // namespace halvane
