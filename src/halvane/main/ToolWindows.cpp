#include "halvane/main/ToolWindows.h"

#include "halvane/foundation/FormFuncsXML.h"
#include "halvane/foundation/ProductInfo.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/main/FlashingEvents.h"
#include "halvane/main/MainTrace.h"
#include "halvane/main/MainSession.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/main/ToolWindowsHost.h"
#include "halvane/main/mainwin.h"
#include "halvane/tuner/AutoTuner.h"
#include "halvane/tuner/TunerWindow.h"
#include "netlib/api/DriveInfoObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "panels/motor/MotorPanel.h"
#include "panels/scope/ScopePanel.h"
#include "uitools/ToolWindow.h"

#include <QtCore/QEvent>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>

namespace halvane {

using mainwin::kAllBits;
using uitools::ToolWindow;

namespace {

/// Restores the pointer when the show procedure ends, however it ends.
class HourglassGuard {
public:
    explicit HourglassGuard(bool on) : m_on(on) {
        if (m_on) XmlRegFormShimware::PushHourglass();
    }
    ~HourglassGuard() {
        if (m_on) XmlRegFormShimware::PopHourglass();
    }
    HourglassGuard(const HourglassGuard&) = delete;
    HourglassGuard& operator=(const HourglassGuard&) = delete;

private:
    bool m_on;
};

netlib::OutsideError notSet(const char* procedure) {
    return netlib::OutsideError(91, QStringLiteral("frmHalvaneMain:") + QString::fromLatin1(procedure),
                                QStringLiteral("Object variable not set"));
}

/// The window as one that is handed the tuner; a window that is not raises the
/// member-not-supported error for member.
TunerWindow& takingTheTuner(ToolWindow& w, const char* member) {
    if (auto* t = dynamic_cast<TunerWindow*>(&w)) return *t;
    w.notSupported(member);
}

} // namespace

// ===========================================================================
// The show table
// ===========================================================================

const QList<ToolWindows::Show>& ToolWindows::table() {
    // The set-ups of the windows that need one (the lambdas reach the object's own members).
    const Setup blowerKit = {.mayOpen = [](ToolWindows& t) {
        // The blower kit needs a node whose drive has the power options.
        netlib::PhysDriveObj* node = t.m_session.currentNode();
        if (!t.m_session.network() || !node) return false;
        bool powerOptions = false;
        netlib::skipFailure([&] {
            netlib::DriveInfoObj* info = node->DriveInfo();
            powerOptions = info && info->HasPowerOptions() == 1;
        });
        return powerOptions;
    }};
    const Setup homingActions = {.mayOpen = [](ToolWindows& t) {
        netlib::PhysDriveObj* node = t.m_session.currentNode();
        return node && node->typeName() == QLatin1String("nodeZORBMotor") && t.m_session.level2();
    }};
    const Setup techSupport = {.mayOpen = [](ToolWindows& t) {
        if (!t.m_session.network()) return false;
        // Tuning-support mode off: an open panel is closed and nothing is shown.
        if (!t.m_session.techSupport()) t.CloseTechSupport();
        return t.m_session.techSupport();
    }};
    const Setup torqueLimit = {
        .after = [](ToolWindows&, ToolWindow& w, int caller) { w.setShortForm(caller != 0); }};
    const Setup estopDecel = {.before = [](ToolWindows&, ToolWindow& w, int caller) { w.setCaller(caller); }};
    const Setup tunerMonitor = {.bind = [](ToolWindows& t, ToolWindow& w) {
        takingTheTuner(w, "NetRefs").NetRefs(t.m_session.currentNode(), t.m_session.network(), &t.m_tuner);
    }};
    const Setup calibration = {.before = [](ToolWindows& t, ToolWindow& w, int) {
        if (auto* j = dynamic_cast<JournalWindow*>(&w)) j->setJournals(&t.m_tuner.journals());
    }};
    const Setup application = {
        .bind = [](ToolWindows& t, ToolWindow& w) { w.MyApp(t.m_session.network(), t.m_session.currentNode()); }};
    const Setup motorIdentity = {.open = [](ToolWindows& t) { t.openMotorIdentity(); }};
    const Setup scriptTool = {.open = [](ToolWindows& t) { t.openScriptTool(); }};
    const Setup multiCommand = {.open = [](ToolWindows& t) { t.openMultiCommand(); }};
    // type, menu entry, modal, hourglass, kept member, network test, errors ignored, set-up
    static const QList<Show> rows = {
        {"frmInputSetup", "mnuInputDefinitions", true, false, "m_frmInputs", true, true},
        {"frmTrqLimitSetup", "mnuTrqLimit", true, false, "", true, true, torqueLimit},
        {"frmHomingSetup", "mnuHomingSetup", true, false, "", true, true},
        {"frmSoftLimSetup", "mnuSoftLimSetup", true, false, "m_frmSoftLim", true, true},
        {"frmFineTuning", "mnuFineTuning", false, true, "", true, true},
        {"frmOpMode", "mnuOpMode", true, false, "", true, true},
        {"frmBlowerSetup", "mnuBlowerSetup", true, false, "", true, true, blowerKit},
        {"frmHomingAction", "mnuHomingActions", false, false, "m_frmHomeActions", true, true, homingActions},
        {"frmTrackingLimitSetup", "mnuTrackErr", true, false, "", true, true},
        {"frmMoveDoneSetup", "mnuSetupMvDnItem", true, false, "", true, true},
        {"frmFiltering", "mnuFiltering", true, false, "", true, true},
        {"frmEstopDecelSetup", "mnuEstopDecel", true, false, "", true, true, estopDecel},
        {"frmRegenSetup", "mnuRegenSetup", true, false, "", true, true},
        {"frmOnDisableSetup", "mnuOnDisable", true, false, "m_frmOnDisable", true, true},
        {"frmHVMonitor", "mnuHVMonitor", false, true, "", true, true},
        {"frmTechSupport", "mnuTechSupport", false, false, "", true, true, techSupport},
        {"frmTuningSetup", "mnuTuneSel", false, true, "", true, true},
        {"frmAutoTuneMonitor", "mnuAutoTuneDbg", false, false, "", false, false, tunerMonitor},
        {"frmShutdowns", "mnuShutdownItem", false, true, "", true, true, application},
        {"frmAccEnhMonitor", "mnuAccEnh", false, false, "", false, false, calibration},
        {"frmSoftInputs", "mnuSoftInputs", false, false, "", true, true},
        {"frmROSetup", "mnuROSetup", false, false, "", false, false, calibration},
        {"frmNodeStopSetup", "", true, false, "m_frmNodeStop", true, true},
        {"frmLimitSwitchSetup", "", true, false, "m_frmLimSw", true, true},
        {"frmMotorID", "mnuEditMotorIDitem", true, false, "", false, true, motorIdentity},
        {"frmScriptTool", "winScriptItem", false, false, "", false, true, scriptTool},
        {"frmFancyCommand", "winMultiCommand", false, false, "", false, true, multiCommand},
        // Opened by the commands of their entries (MotorCommands, NodeSettingMenus), which
        // come first; the entry is named for its availability.
        {"frmFlashUpdate", "FWupdateItem", true, false, "m_flashForm", false, false},
        {"frmAutotuneWizard", "mnuOptimizeItem", false, false, "", false, false},
        {"frmTdvScopeLegend", "", false, false, "", false, true},
        {"frmStatusLegend", "", false, false, "m_frmStatLgnd", false, true},
        {"frmOnConnect", "", true, false, "", false, true},
        {"frmOptOrLoad", "", true, false, "", false, true},
    };
    return rows;
}

const ToolWindows::Show* ToolWindows::rowOf(const QString& type) {
    for (const Show& row : table())
        if (type == QLatin1String(row.type)) return &row;
    return nullptr;
}

const ToolWindows::Show* ToolWindows::rowOfMenu(const QString& menuName) {
    if (menuName.isEmpty()) return nullptr;
    for (const Show& row : table())
        if (menuName == QLatin1String(row.menu)) return &row;
    return nullptr;
}

// ===========================================================================
// The list of open windows
// ===========================================================================

ToolWindows::ToolWindows(MainSession& session, MainTrace& log, const ToolWindowRegistry& registry,
                         ToolWindowsHost& host, panels::ScopePanel& scope, panels::MotorPanel& motorPanel, AutoTuner& tuner,
                         QWidget* mainWindow, QObject* parent)
    : QObject(parent), m_session(session), m_log(log), m_registry(registry), m_host(host), m_scope(scope),
      m_motorPanel(motorPanel), m_tuner(tuner), m_mainWindow(mainWindow) {
}

ToolWindows::~ToolWindows() {
    destroyAll();
}

void ToolWindows::destroyAll() {
    // The tool windows are top-level windows of their own; they go with the main window.
    QList<ToolWindow*> owned = openWindows();
    for (Member* m : members())
        if (*m && !owned.contains(m->data())) owned << m->data();
    m_forms.clear();
    for (ToolWindow* w : owned)
        delete w;
}

void ToolWindows::trace(const QString& text) const {
    m_log.TraceLine(text, kAllBits);
}

ToolWindow* ToolWindows::create(const QString& typeName) const {
    ToolWindow* w = m_registry.create(typeName);
    if (!w) trace(QStringLiteral(".%1 is not available in this version").arg(typeName));
    return w;
}

QList<ToolWindows::Member*> ToolWindows::members() {
    return {&m_frmInputs,    &m_frmNodeStop,    &m_frmLimSw,    &m_frmSoftLim,
            &m_frmOnDisable, &m_frmHomeActions, &m_frmStatLgnd, &m_flashForm};
}

ToolWindows::Member* ToolWindows::memberNamed(const char* name) {
    const QHash<QString, Member*> byName = {
        {QStringLiteral("m_frmInputs"), &m_frmInputs},
        {QStringLiteral("m_frmNodeStop"), &m_frmNodeStop},
        {QStringLiteral("m_frmLimSw"), &m_frmLimSw},
        {QStringLiteral("m_frmSoftLim"), &m_frmSoftLim},
        {QStringLiteral("m_frmOnDisable"), &m_frmOnDisable},
        {QStringLiteral("m_frmHomeActions"), &m_frmHomeActions},
        {QStringLiteral("m_frmStatLgnd"), &m_frmStatLgnd},
        {QStringLiteral("m_flashForm"), &m_flashForm},
    };
    return byName.value(QString::fromLatin1(name));
}

ToolWindow* ToolWindows::dialogMember(const QString& memberName) const {
    if (memberName == QLatin1String("m_flashForm")) return nullptr;
    Member* m = const_cast<ToolWindows*>(this)->memberNamed(memberName.toLatin1().constData());
    return m ? m->data() : nullptr;
}

bool ToolWindows::isHeld(const ToolWindow* w) const {
    for (Member* m : const_cast<ToolWindows*>(this)->members())
        if (m->data() == w) return true;
    return false;
}

void ToolWindows::wire(ToolWindow* w) {
    m_wired.removeAll(nullptr);
    if (m_wired.contains(w)) return;
    m_wired.append(w);
    w->installEventFilter(this);
    // Only the events of the instances the kept members hold are answered.
    auto from = [this, w](const Member& member, auto&& fn) {
        return [this, w, &member, fn] {
            if (w != member.data()) return;
            netlib::skipFailure(fn);
        };
    };
    // A dialog that asks for another is its caller (1).
    auto opens = [this](const char* type, int caller) {
        return [this, type, caller] { open(QString::fromLatin1(type), caller); };
    };
    connect(w, &ToolWindow::ShowLimSwitchSetup, this, from(m_frmInputs, opens("frmLimitSwitchSetup", 0)));
    connect(w, &ToolWindow::ShowNodeStopSetup, this, from(m_frmInputs, opens("frmNodeStopSetup", 0)));
    connect(w, &ToolWindow::ShowTorqueLimSetup, this, from(m_frmInputs, opens("frmTrqLimitSetup", 1)));
    connect(w, &ToolWindow::ShowRampDecelSetup, this, from(m_frmNodeStop, opens("frmEstopDecelSetup", 1)));
    connect(w, &ToolWindow::ShowHomingSetup, this, from(m_frmHomeActions, opens("frmHomingSetup", 0)));
    connect(w, &ToolWindow::ClearAlerts, this,
            from(m_frmStatLgnd, [this] { m_scope.ClearAlerts(); }));
    connect(w, &ToolWindow::FlashingStarted, this, from(m_flashForm, [this] {
                if (m_flashing) m_flashing->FlashingStarted();
            }));
}

void ToolWindows::loadForm(ToolWindow* w) {
    if (!w || m_forms.contains(w)) return;
    m_forms.append(w);
    wire(w);
}

void ToolWindows::unloadForm(ToolWindow* w) {
    if (!w) return;
    m_forms.removeAll(w);
    m_forms.removeAll(nullptr);
    w->hide();
    // A kept member keeps its object; the window is made anew when it is shown again.
    if (!isHeld(w)) w->deleteLater();
}

bool ToolWindows::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) {
        auto* w = qobject_cast<ToolWindow*>(watched);
        if (w && m_forms.contains(w)) {
            // The window answers its close first: one that asks its user may stay open.
            const QPointer<ToolWindow> guard(w);
            static_cast<QObject*>(w)->event(event);
            if (guard && event->isAccepted() && m_forms.contains(w)) unloadForm(w);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QList<ToolWindow*> ToolWindows::openWindows() const {
    QList<ToolWindow*> out;
    for (const auto& w : m_forms)
        if (w) out << w.data();
    return out;
}

ToolWindow* ToolWindows::FindForm(const QString& className) const {
    for (const auto& w : m_forms)
        if (w && w->typeName() == className) return w.data();
    return nullptr;
}

void ToolWindows::setMember(Member& member, ToolWindow* value) {
    // A member that lets go of an object with no open window and no other holder destroys it.
    ToolWindow* old = member.data();
    member = value;
    if (!old || old == value || m_forms.contains(old) || isHeld(old)) return;
    old->deleteLater();
}

// ===========================================================================
// The general show procedure
// ===========================================================================

void ToolWindows::attachToolWindow(ToolWindow* w) {
    w->AttachControl(m_session.network(), m_session.currentNode(), m_mainWindow, PROJECT::ProductName(),
                     QString::fromLatin1(uitools::kAttachSection));
}

void ToolWindows::placeClearOfMainWindow(QWidget* w) const {
    if (!m_mainWindow) return;
    // The menu bar and the motor panel stay in sight when a tool window opens the first time.
    const auto global = [](const QWidget* part) { return QRect(part->mapToGlobal(QPoint(0, 0)), part->size()); };
    QList<QRect> parts;
    if (auto* main = qobject_cast<QMainWindow*>(m_mainWindow->window()); main && main->menuBar()->isVisible())
        parts << global(main->menuBar());
    if (QWidget* panel = m_motorPanel.panelWidget(); panel && panel->isVisible()) parts << global(panel);
    if (XmlRegShimware::HasSettingsStore())
        netlib::skipFailure([&] { FormFuncsXML::PlaceClearOf(XmlRegShimware::SettingsStore(), w, m_mainWindow, parts, 0); });
}

void ToolWindows::keepOnScreen(QWidget* w) const {
    netlib::skipFailure([&] { FormFuncsXML::KeepOnScreen(w, FormFuncsXML::workAreaFor(w, m_mainWindow)); });
}

void ToolWindows::open(const QString& type, int caller) {
    const Show* how = rowOf(type);
    if (!how) return;
    if (how->setup.mayOpen && !how->setup.mayOpen(*this)) return;
    if (how->setup.open)
        how->setup.open(*this);
    else
        show(*how, caller);
}

bool ToolWindows::openFromMenu(const QString& menuName) {
    const Show* how = rowOfMenu(menuName);
    if (!how) return false;
    netlib::skipFailure([&] { open(QString::fromLatin1(how->type)); });
    return true;
}

void ToolWindows::show(const Show& how, int caller) {
    const QString cls = QString::fromLatin1(how.type);
    Member* member = *how.member ? memberNamed(how.member) : nullptr;
    auto run = [&](auto&& fn) {
        if (how.ignoreErrors)
            netlib::skipFailure(fn);
        else
            fn();
    };
    // 1.
    if (how.networkTest && !m_session.network()) return;
    HourglassGuard hourglass(how.hourglass);
    // 2-3. Found, held by the member, or new.
    ToolWindow* w = nullptr;
    run([&] { w = member ? member->data() : FindForm(cls); });
    if (!w) {
        w = create(cls);
        if (!w) return;
        if (member) *member = w;
    }
    const bool wasOpen = m_forms.contains(w);
    loadForm(w);
    if (how.setup.before) run([&] { how.setup.before(*this, *w, caller); });
    // 4. Attach. A window whose attach failed is not shown: it would show, and
    //    commit to, the node it was attached to before.
    bool attached = false;
    run([&] {
        if (how.setup.bind)
            how.setup.bind(*this, *w);
        else
            attachToolWindow(w);
        attached = true;
    });
    if (!attached) {
        trace(QStringLiteral(".Show %1 not shown: its attach failed").arg(cls));
        if (!wasOpen) unloadForm(w);
        return;
    }
    // A window that closed itself during its attach (it has nothing to show for
    // this node) is not shown.
    if (!m_forms.contains(w)) {
        trace(QStringLiteral(".Show %1 not shown: it closed during its attach").arg(cls));
        return;
    }
    if (how.setup.after) run([&] { how.setup.after(*this, *w, caller); });
    // 5. Show, wholly on the screen.
    if (how.modal) {
        QPointer<ToolWindow> guard(w);
        run([&] {
            if (!w->isVisible()) keepOnScreen(w);
            w->ShowModal();
        });
        // The modal dialog has closed.
        if (guard) unloadForm(guard);
    } else {
        run([&] {
            if (!w->isVisible()) {
                placeClearOfMainWindow(w);
                keepOnScreen(w);
            }
            w->show();
            w->raise();
            w->activateWindow();
        });
    }
}

// ===========================================================================
// The tuning-support toggle's windows
// ===========================================================================

void ToolWindows::ShowTuningSetupDlg() {
    open(QStringLiteral("frmTuningSetup"));
}

void ToolWindows::CloseTechSupport() {
    if (ToolWindow* w = FindForm(QStringLiteral("frmTechSupport"))) unloadForm(w);
}

void ToolWindows::CloseTuningSetup() {
    if (ToolWindow* w = FindForm(QStringLiteral("frmTuningSetup"))) unloadForm(w);
}

// ===========================================================================
// The windows with procedures of their own
// ===========================================================================

void ToolWindows::openMotorIdentity() {
    // Always a new motor identity dialog, whatever the network object.
    ToolWindow* w = create(QStringLiteral("frmMotorID"));
    if (!w) return;
    loadForm(w);
    netlib::skipFailure([&] { w->setIsForVyq(true); });
    bool attached = false;
    netlib::skipFailure([&] {
        attachToolWindow(w);
        attached = true;
    });
    if (attached) {
        m_host.centerOverMain(w);
        netlib::skipFailure([&] { w->ShowModal(); });
    } else {
        trace(QStringLiteral(".Show frmMotorID not shown: its attach failed"));
    }
    unloadForm(w);
}

void ToolWindows::openScriptTool() {
    ToolWindow* w = FindForm(QStringLiteral("frmScriptTool"));
    if (!w) {
        w = create(QStringLiteral("frmScriptTool"));
        if (!w) return;
        loadForm(w);
    }
    netlib::skipFailure([&] { w->HookupRefs(m_session.network(), nullptr); });
    if (w->isMinimized()) w->showNormal();
    w->show();
    w->raise();
}

void ToolWindows::openMultiCommand() {
    ToolWindow* w = FindForm(QStringLiteral("frmFancyCommand"));
    if (!w) {
        w = create(QStringLiteral("frmFancyCommand"));
        if (!w) return;
        loadForm(w);
    }
    netlib::skipFailure([&] { w->setNetworkRef(m_session.network()); });
    w->show();
    w->raise();
}

// ===========================================================================
// Prompts, the tuning wizard and the firmware window
// ===========================================================================

int ToolWindows::runPrompt(const QString& typeName) {
    // The prompt window: attached to the current node, shown modally (centred over
    // the main window), released, and its ExitType read. It is closed in any case.
    ToolWindow* prompt = create(typeName);
    if (!prompt) return 0;
    loadForm(prompt);
    const QPointer<ToolWindow> guard(prompt);
    struct Unload {
        ToolWindows* self;
        const QPointer<ToolWindow>& w;
        ~Unload() {
            if (w) self->unloadForm(w);
        }
    } unload{this, guard};
    attachToolWindow(prompt);
    // A prompt that closed itself while it was attached (no node to ask about)
    // has answered already: it is not shown.
    if (m_forms.contains(prompt)) {
        m_host.centerOverMain(prompt);
        prompt->ShowModal();
    }
    if (!guard) return -1;
    prompt->ReleaseControl();
    return prompt->ExitType();
}

void ToolWindows::CloseWizard() {
    if (ToolWindow* w = FindForm(QStringLiteral("frmAutotuneWizard")))
        netlib::skipFailure([&] { w->CloseWizard(); });
}

void ToolWindows::openAutotuneWizard(bool modeless) {
    ToolWindow* w = FindForm(QStringLiteral("frmAutotuneWizard"));
    if (!w) {
        w = create(QStringLiteral("frmAutotuneWizard"));
        if (!w) throw notSet("mnuOptimizeItem_Click");
        loadForm(w);
    }
    const QPointer<ToolWindow> guard(w);
    attachToolWindow(w);
    // A wizard that closed itself during its attach (no node to tune) is not shown.
    if (!guard || !m_forms.contains(w)) return;
    takingTheTuner(*w, "AutoTuneRef").setAutoTuneRef(&m_tuner);
    m_host.centerOverMain(w);
    if (modeless) {
        w->show();
        w->raise();
    } else {
        w->ShowModal();
        unloadForm(w);
    }
}

void ToolWindows::firmwareWindowAttach(netlib::NetLib* net, netlib::PhysDriveObj*& node) {
    ToolWindow* w = create(QStringLiteral("frmFlashUpdate"));
    if (!w) throw notSet("FWupdateItem_Click");
    setMember(m_flashForm, w);
    loadForm(w);
    w->AttachFrame(net, node, m_mainWindow, nullptr);
}

void ToolWindows::firmwareWindowShowModal() {
    if (!m_flashForm) throw notSet("FWupdateItem_Click");
    ToolWindow* w = m_flashForm;
    m_host.centerOverMain(w);
    w->ShowModal();
}

void ToolWindows::firmwareWindowRelease() {
    ToolWindow* w = m_flashForm;
    m_flashForm = nullptr;
    if (!w) return;
    w->ReleaseFrame();
    unloadForm(w);
}

// ===========================================================================
// Legends
// ===========================================================================

ToolWindow* ToolWindows::FindTdvScopeLegend() {
    if (ToolWindow* w = FindForm(QStringLiteral("frmTdvScopeLegend"))) return w;
    ToolWindow* w = create(QStringLiteral("frmTdvScopeLegend"));
    loadForm(w);
    return w;
}

void ToolWindows::GetStatusLegend() {
    if (ToolWindow* open = FindForm(QStringLiteral("frmStatusLegend"))) {
        m_frmStatLgnd = open;
        return;
    }
    m_frmStatLgnd = create(QStringLiteral("frmStatusLegend"));
    if (!m_frmStatLgnd) return;
    loadForm(m_frmStatLgnd);
    attachToolWindow(m_frmStatLgnd);
}

void ToolWindows::ShowLegend() {
    ToolWindow* legend = nullptr;
    netlib::skipFailure([&] { legend = FindTdvScopeLegend(); });
    if (!legend) return;
    netlib::skipFailure([&] { legend->setShowSteps(true); });
    netlib::skipFailure([&] { legend->setIsForVyq(true); });
    netlib::skipFailure([&] {
        legend->show();
        legend->raise();
    });
}

void ToolWindows::ShowStatusLegend() {
    if (!m_frmStatLgnd) netlib::skipFailure([&] { GetStatusLegend(); });
    if (!m_frmStatLgnd) return;
    netlib::skipFailure([&] {
        loadForm(m_frmStatLgnd);
        m_frmStatLgnd->show();
        m_frmStatLgnd->raise();
    });
}

void ToolWindows::UpdateTransientException(const QString& newMsg) {
    // Until the status legend has been made there is nobody to tell.
    if (!m_frmStatLgnd) return;
    netlib::skipFailure(
        [&] { m_frmStatLgnd->UpdateTransientExceptions(newMsg); },
        [&](const QString& d) { trace(QStringLiteral(".UpdateTransientException err=") + d); });
}

// ===========================================================================
// Re-attaching and releasing the tool windows
// ===========================================================================
//
// Each window's step stands on its own: a window that fails to attach or to let
// go is traced and the others still follow the node.

void ToolWindows::ReattachToolWindows() {
    ++m_reattachCount;
    auto step = [this](const char* what, auto&& fn) {
        netlib::skipFailure(fn, [&](const QString& d) {
            trace(QStringLiteral(".ReattachToolWindows %1 err=%2").arg(QLatin1String(what), d));
        });
    };
    auto attachOpen = [&](const char* type) {
        step(type, [&] {
            if (ToolWindow* w = FindForm(QString::fromLatin1(type))) attachToolWindow(w);
        });
    };
    auto attachMember = [&](const char* type, Member& member) {
        step(type, [&] {
            setMember(member, FindForm(QString::fromLatin1(type)));
            if (member) attachToolWindow(member);
        });
    };
    netlib::NetLib* net = m_session.network();
    netlib::PhysDriveObj* node = m_session.currentNode();
    // 1. Scope panel.
    step("ScopeFormBrx1", [&] {
        m_scope.setPanelEnabled(m_session.windowActive());
        m_scope.UIRef()->AttachControl(net, node, m_mainWindow, PROJECT::ProductName(),
                                       QString::fromLatin1(uitools::kAttachSection));
    });
    // 2. Alert summary of a node that reports an alert.
    step("alerts", [&] {
        if (node && node->AlertPresent() && m_menus) m_menus->UpdateAlertSummary();
    });
    // 3-22.
    attachOpen("frmTechSupport");
    step("frmStatusLegend", [&] {
        if (!m_frmStatLgnd) GetStatusLegend();
        if (m_frmStatLgnd) attachToolWindow(m_frmStatLgnd);
    });
    attachOpen("frmFiltering");
    attachOpen("frmEstopDecelSetup");
    attachOpen("frmHomingSetup");
    attachMember("frmNodeStopSetup", m_frmNodeStop);
    attachMember("frmInputSetup", m_frmInputs);
    attachOpen("frmTrqLimitSetup");
    attachOpen("frmSoftInputs");
    attachOpen("frmTuningSetup");
    attachOpen("frmFineTuning");
    attachOpen("frmHVMonitor");
    attachOpen("frmRegenSetup");
    attachMember("frmLimitSwitchSetup", m_frmLimSw);
    attachMember("frmHomingAction", m_frmHomeActions);
    attachOpen("frmOpMode");
    attachMember("frmSoftLimSetup", m_frmSoftLim);
    step("frmShutdowns", [&] {
        if (ToolWindow* w = FindForm(QStringLiteral("frmShutdowns"))) w->MyApp(net, node);
    });
    step("frmAutoTuneMonitor", [&] {
        if (ToolWindow* w = FindForm(QStringLiteral("frmAutoTuneMonitor")))
            takingTheTuner(*w, "NetRefs").NetRefs(node, net, &m_tuner);
    });
    attachOpen("frmAccEnhMonitor");
    // 23. The input-power window is rebuilt for the new node.
    step("frmHVMonitor rebuild", [&] {
        if (ToolWindow* w = FindForm(QStringLiteral("frmHVMonitor"))) {
            w->hide();
            unloadForm(w);
            open(QStringLiteral("frmHVMonitor"));
        }
    });
}

void ToolWindows::ReleaseToolWindows() {
    ++m_releaseCount;
    auto step = [this](const char* what, auto&& fn) {
        netlib::skipFailure(fn, [&](const QString& d) {
            trace(QStringLiteral(".ReleaseToolWindows %1 err=%2").arg(QLatin1String(what), d));
        });
    };
    auto releaseOpen = [&](const char* type) {
        step(type, [&] {
            if (ToolWindow* w = FindForm(QString::fromLatin1(type))) w->ReleaseControl();
        });
    };
    // 1. Drop the node and what is bound to it.
    m_session.setCurrentNode(nullptr);
    m_session.setCurrentMotor(nullptr);
    step("tuner", [&] { m_tuner.NetRefs(nullptr, m_session.network()); });
    if (m_bindings) m_bindings->dropNodeBindings();
    // 2-19. Release never makes a window: a status legend that does not exist has
    // nothing to let go of.
    releaseOpen("frmTechSupport");
    step("frmStatusLegend", [&] {
        if (!m_frmStatLgnd) m_frmStatLgnd = FindForm(QStringLiteral("frmStatusLegend"));
        if (m_frmStatLgnd) m_frmStatLgnd->ReleaseControl();
    });
    releaseOpen("frmFiltering");
    releaseOpen("frmEstopDecelSetup");
    releaseOpen("frmHomingSetup");
    releaseOpen("frmNodeStopSetup");
    step("frmInputSetup", [&] {
        ToolWindow* w = m_frmInputs;
        setMember(m_frmInputs, nullptr);
        if (w) w->ReleaseControl();
    });
    releaseOpen("frmTrqLimitSetup");
    releaseOpen("frmRegenSetup");
    releaseOpen("frmSoftInputs");
    releaseOpen("frmTuningSetup");
    step("frmShutdowns", [&] {
        if (ToolWindow* w = FindForm(QStringLiteral("frmShutdowns"))) w->MyApp(nullptr, nullptr);
    });
    step("frmAutoTuneMonitor", [&] {
        if (ToolWindow* w = FindForm(QStringLiteral("frmAutoTuneMonitor")))
            takingTheTuner(*w, "NetRefs").NetRefs(nullptr, nullptr, nullptr);
    });
    releaseOpen("frmAccEnhMonitor");
    releaseOpen("frmFineTuning");
    releaseOpen("frmHVMonitor");
    releaseOpen("frmLimitSwitchSetup");
    releaseOpen("frmOpMode");
    // 20-21. Scope panel, motor panel.
    step("ScopeFormBrx1", [&] { m_scope.UIRef()->ReleaseControl(); });
    step("DalZorbCtl1", [&] { m_motorPanel.UIRef()->ReleaseControl(); });
    // 22. Operating-mode menu.
    step("mode menu", [&] {
        if (m_menus) m_menus->ModeMenuClear();
    });
}

} // namespace halvane
