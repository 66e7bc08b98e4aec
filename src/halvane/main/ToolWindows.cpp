/*
 * Opens, tracks, re-attaches and closes the main window's tool windows. A window comes from the
 * registry through create, enters the open list m_forms and is wired in loadForm, is attached to
 * the current node, and is shown; unloadForm takes it off the list and destroys it unless a slot
 * in m_kept still holds it. Both containers use QPointer, so a window destroyed elsewhere reads as
 * null. A node change gathers the shell's own steps and those of the registrations, sorts them by
 * place and runs them one by one, so that one failure does not stop the rest.
 */
#include "halvane/main/ToolWindows.h"

#include "halvane/foundation/FormFuncsXML.h"
#include "halvane/foundation/ProductInfo.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/main/FlashingEvents.h"
#include "halvane/main/MainSession.h"
#include "halvane/main/MainTrace.h"
#include "halvane/main/ShellWindows.h"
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
#include <algorithm>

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
    // Remembered so that a pop is made just when a push was, which keeps the two in balance.
    bool m_on;
};

// Builds the error for a window that could not be made or is gone; the caller throws it.
netlib::OutsideError notSet(const char* procedure) {
    return netlib::OutsideError(91, QStringLiteral("frmHalvaneMain:") + QString::fromLatin1(procedure),
                                QStringLiteral("Object variable not set"));
}

} // namespace

QString ToolWindows::typeOf(ShellRole role) const {
    return m_registry.typeOf(role);
}

// Makes an empty slot on first use. Ask for it again each time rather than hold the reference: a
// later insert into the QHash may move its entries.
ToolWindows::Member& ToolWindows::statusLegend() {
    return m_kept[typeOf(ShellRole::StatusLegend)];
}

int ToolWindows::runPrompt(ShellRole prompt) {
    return runPrompt(typeOf(prompt));
}

netlib::NetLib* WindowContext::network() const {
    return session().network();
}

netlib::PhysDriveObj* WindowContext::currentNode() const {
    return session().currentNode();
}

// ===========================================================================
// The list of open windows
// ===========================================================================

ToolWindows::ToolWindows(MainSession& session, MainTrace& log, const ToolWindowRegistry& registry,
                         ToolWindowsHost& host, panels::ScopePanel& scope, panels::MotorPanel& motorPanel,
                         AutoTuner& tuner, MotorJournals& journals, QWidget* mainWindow, QObject* parent)
    : QObject(parent), m_session(session), m_log(log), m_registry(registry), m_host(host), m_scope(scope),
      m_motorPanel(motorPanel), m_tuner(tuner), m_journals(journals), m_mainWindow(mainWindow) {
}

ToolWindows::~ToolWindows() {
    destroyAll();
}

// Gathers the open windows and the kept ones that are closed, each once, as a kept window that is
// open is in both containers and must not be deleted twice. The open list is emptied before the
// deletes, so the event filter no longer treats a dying window as open.
void ToolWindows::destroyAll() {
    // The tool windows are top-level windows of their own; they go with the main window.
    QList<ToolWindow*> owned = openWindows();
    for (const Member& m : std::as_const(m_kept))
        if (m && !owned.contains(m.data())) owned << m.data();
    m_forms.clear();
    for (ToolWindow* w : owned)
        delete w;
}

void ToolWindows::trace(const QString& text) const {
    m_log.TraceLine(text, kAllBits);
}

// Only makes the window: it is not yet in the open list, wired or attached. A null result passes
// through the cast below unharmed, since dynamic_cast of null gives null.
ToolWindow* ToolWindows::create(const QString& typeName) const {
    ToolWindow* w = m_registry.create(typeName);
    if (!w) trace(QStringLiteral(".%1 is not available in this version").arg(typeName));
    // A window whose procedures write test values into a motor (the calibrations, the wizard, the
    // monitor) holds them in the program's journals.
    if (auto* j = dynamic_cast<JournalWindow*>(w)) j->setJournals(&m_journals);
    return w;
}

// A null result means the type is not kept; a slot that holds null means it is kept but has no
// window now.
ToolWindows::Member* ToolWindows::keptSlot(const QString& type) {
    const WindowRegistration* r = m_registry.registration(type);
    if (!r || !r->kept) return nullptr;
    return &m_kept[type];
}

ToolWindow* ToolWindows::kept(const QString& type) const {
    return m_kept.value(type).data();
}

// A window that is still open stays open, and unloadForm will destroy it later because no slot
// holds it. A closed one is already scheduled for deletion by setMember, so the returned pointer
// is good only until the event loop gets to it.
ToolWindow* ToolWindows::takeKept(const QString& type) {
    Member* slot = keptSlot(type);
    if (!slot) return nullptr;
    ToolWindow* w = *slot;
    setMember(*slot, nullptr);
    return w;
}

bool ToolWindows::isHeld(const ToolWindow* w) const {
    for (const Member& m : m_kept)
        if (m.data() == w) return true;
    return false;
}

void ToolWindows::wire(ToolWindow* w) {
    m_wired.removeAll(nullptr);
    // A kept window is loaded again each time it reopens after a close. Without this test its
    // events would be connected twice and each would be answered twice.
    if (m_wired.contains(w)) return;
    m_wired.append(w);
    w->installEventFilter(this);
    const WindowRegistration* r = m_registry.registration(w->typeName());
    if (!r) return;
    for (const WindowEvent& e : r->events)
        netlib::skipFailure([&] {
            // The captured answer is the registration's function; this->answer is the method that
            // first checks whether the window may still be heard. One event that fails to connect
            // does not keep the others from being connected.
            e.connect(*w, *this, [this, w, answer = e.answer] { this->answer(*w, [&] { answer(*this); }); });
        });
}

void ToolWindows::answer(ToolWindow& w, const std::function<void()>& fn) {
    // A kept type answers only the events of the instance it keeps.
    const QString type = w.typeName();
    const WindowRegistration* r = m_registry.registration(type);
    // A type also counts as kept once it has a slot, which covers the windows whose own procedures
    // fill m_kept. After takeKept the slot exists but is null, so the taken window goes unanswered
    // even while it is open. For other types, being in the open list is enough.
    const bool isKept = (r && r->kept) || m_kept.contains(type);
    if (isKept ? m_kept.value(type) != &w : !m_forms.contains(&w)) return;
    netlib::skipFailure(fn);
}

void ToolWindows::clearAlerts() {
    m_scope.ClearAlerts();
}

void ToolWindows::flashingStarted() {
    if (m_flashing) m_flashing->FlashingStarted();
}

void ToolWindows::centerOverMain(QWidget* w) {
    m_host.centerOverMain(w);
}

ToolWindow* ToolWindows::make(const QString& type) {
    ToolWindow* w = create(type);
    loadForm(w);
    return w;
}

ToolWindow* ToolWindows::findOrMake(const QString& type) {
    if (ToolWindow* w = FindForm(type)) return w;
    return make(type);
}

void ToolWindows::loadForm(ToolWindow* w) {
    // Null and an already open window are accepted, so callers need not test first. A window keeps
    // its first place in the list, which is the order of opening.
    if (!w || m_forms.contains(w)) return;
    m_forms.append(w);
    wire(w);
}

void ToolWindows::unloadForm(ToolWindow* w) {
    if (!w) return;
    // Off the list before it is hidden, so whatever runs during the hide already sees it as
    // closed. The deletion below is deferred because the call can come from the handling of the
    // window's own close.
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
            // Calling event directly bypasses the event filters, so this does not come back here.
            // The cast is needed because event is public in QObject but protected in QWidget. The
            // window may be deleted or unloaded while it answers, hence the tests that follow;
            // returning true keeps Qt from delivering the same close again.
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
    // Assigned before isHeld is asked, or this slot would itself count as a holder of the old
    // window and it would never be destroyed.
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

// Does nothing without a settings store, and a failure leaves the window where it was.
void ToolWindows::placeClearOfMainWindow(QWidget* w) const {
    // Opened the first time: clear of the parts the main window keeps in sight (its menu bar and
    // motor panel, named once as the placement owner), cascaded from the windows already open.
    if (XmlRegShimware::HasSettingsStore())
        netlib::skipFailure([&] { FormFuncsXML::PlaceClearOfOwner(XmlRegShimware::SettingsStore(), w, 0); });
}

void ToolWindows::keepOnScreen(QWidget* w) const {
    netlib::skipFailure([&] { FormFuncsXML::KeepOnScreen(w, FormFuncsXML::workAreaFor(w, m_mainWindow)); });
}

// A registration's own open procedure replaces show entirely, so the network test, hourglass and
// hooks of show do not apply to it, nor is it told the caller. Errors pass on to whoever called.
void ToolWindows::open(const QString& type, int caller) {
    const WindowRegistration* how = m_registry.registration(type);
    if (!how) return;
    if (how->mayOpen && !how->mayOpen(*this)) return;
    if (how->open)
        how->open(*this);
    else
        show(*how, caller);
}

bool ToolWindows::openFromMenu(const QString& menuName) {
    const WindowRegistration* how = m_registry.registrationOfMenu(menuName);
    if (!how) return false;
    const QString type = how->type;
    netlib::skipFailure([&] { open(type); });
    // True means that the entry belongs to a window, even if the window refused to open or failed.
    return true;
}

// Runs in a fixed order: network test, find or make, load, before hook, attach, after hook, show.
// With ignoreErrors a failing step is skipped and the next one runs, except that a failed attach
// ends the procedure; without it the first error leaves this method and the hourglass is still
// popped.
void ToolWindows::show(const WindowRegistration& how, int caller) {
    const QString& cls = how.type;
    Member* member = keptSlot(cls);
    auto run = [&](auto&& fn) {
        if (how.ignoreErrors)
            netlib::skipFailure(fn);
        else
            fn();
    };
    if (how.networkTest && !m_session.network()) return;
    HourglassGuard hourglass(how.hourglass);
    // The kept window, the open one, or a new one.
    ToolWindow* w = nullptr;
    run([&] { w = member ? member->data() : FindForm(cls); });
    if (!w) {
        w = create(cls);
        if (!w) return;
        if (member) *member = w;
    }
    // Read before loadForm, which puts the window in the list. A failed attach closes a window
    // that this call opened, but leaves one that was open before.
    const bool wasOpen = m_forms.contains(w);
    loadForm(w);
    if (how.before) run([&] { how.before(*w, *this, caller); });
    // The attach. A window whose attach failed is not shown: it would show, and
    // commit to, the node it was attached to before.
    bool attached = false;
    // The flag is set as the last act of the step: when run swallows an error, it stays false and
    // is the one sign that the attach did not finish.
    run([&] {
        if (how.bind)
            how.bind(*w, *this);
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
    if (how.after) run([&] { how.after(*w, *this, caller); });
    // The show, wholly on the screen.
    if (how.modal) {
        // The window may be destroyed during its modal loop. The unload stands outside run, so it
        // is also reached when ShowModal fails with errors ignored.
        QPointer<ToolWindow> guard(w);
        run([&] {
            if (!w->isVisible()) keepOnScreen(w);
            w->ShowModal();
        });
        // The modal dialog has closed.
        if (guard) unloadForm(guard);
    } else {
        run([&] {
            // A window that is already visible stays where its user put it and just comes to the
            // front.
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
    open(typeOf(ShellRole::TuningSetup));
}

// Hides the window without sending it a close event, so it gets no chance to ask its user or stay
// open.
void ToolWindows::CloseTechSupport() {
    if (ToolWindow* w = FindForm(typeOf(ShellRole::TechSupport))) unloadForm(w);
}

void ToolWindows::CloseTuningSetup() {
    if (ToolWindow* w = FindForm(typeOf(ShellRole::TuningSetup))) unloadForm(w);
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
    // Unloads the prompt on each way out, a throw included. It refers to guard, so it must be
    // declared after it, and it does nothing when the prompt has been destroyed.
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
    // A prompt that closed itself during the attach is only scheduled for deletion, so it passes
    // this test and its ExitType is still read. Only a destroyed one gives -1.
    if (!guard) return -1;
    prompt->ReleaseControl();
    return windowAs<PromptWindow>(*prompt, "ExitType").ExitType();
}

void ToolWindows::CloseWizard() {
    if (ToolWindow* w = FindForm(typeOf(ShellRole::TuningWizard)))
        netlib::skipFailure([&] { windowAs<WizardWindow>(*w, "CloseWizard").CloseWizard(); });
}

// An open wizard is attached again and reused. Shown modeless it stays in the open list after this
// returns; shown modally it is unloaded as soon as its loop ends.
void ToolWindows::openAutotuneWizard(bool modeless) {
    const QString wizard = typeOf(ShellRole::TuningWizard);
    ToolWindow* w = FindForm(wizard);
    if (!w) {
        w = create(wizard);
        if (!w) throw notSet("mnuOptimizeItem_Click");
        loadForm(w);
    }
    const QPointer<ToolWindow> guard(w);
    attachToolWindow(w);
    // A wizard that closed itself during its attach (no node to tune) is not shown.
    if (!guard || !m_forms.contains(w)) return;
    windowAs<TunerWindow>(*w, "AutoTuneRef").setAutoTuneRef(&m_tuner);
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
    const QString firmware = typeOf(ShellRole::FirmwareUpdate);
    ToolWindow* w = create(firmware);
    if (!w) throw notSet("FWupdateItem_Click");
    // The slot is filled here whether or not the registration says kept, because
    // firmwareWindowShowModal and firmwareWindowRelease find the window through it. It is set
    // before AttachFrame, so answer accepts events raised during the attach.
    setMember(m_kept[firmware], w);
    loadForm(w);
    windowAs<FirmwareWindow>(*w, "AttachFrame").AttachFrame(net, node, m_mainWindow, nullptr);
}

void ToolWindows::firmwareWindowShowModal() {
    ToolWindow* w = kept(typeOf(ShellRole::FirmwareUpdate));
    if (!w) throw notSet("FWupdateItem_Click");
    m_host.centerOverMain(w);
    w->ShowModal();
}

void ToolWindows::firmwareWindowRelease() {
    const QString firmware = typeOf(ShellRole::FirmwareUpdate);
    ToolWindow* w = kept(firmware);
    // Until now the slot has kept the object alive even if the window was closed, so ReleaseFrame
    // can still be called on it. It must be emptied before unloadForm, which deletes a window only
    // when no slot holds it.
    m_kept[firmware] = nullptr;
    if (!w) return;
    windowAs<FirmwareWindow>(*w, "ReleaseFrame").ReleaseFrame();
    unloadForm(w);
}

// ===========================================================================
// Legends
// ===========================================================================

ToolWindow* ToolWindows::FindTdvScopeLegend() {
    const QString legend = typeOf(ShellRole::ScopeLegend);
    if (ToolWindow* w = FindForm(legend)) return w;
    ToolWindow* w = create(legend);
    loadForm(w);
    return w;
}

// Adopts a legend that is already open without attaching it; a new one is loaded and attached.
// Neither is shown here.
void ToolWindows::GetStatusLegend() {
    if (ToolWindow* open = FindForm(typeOf(ShellRole::StatusLegend))) {
        statusLegend() = open;
        return;
    }
    statusLegend() = create(typeOf(ShellRole::StatusLegend));
    if (!statusLegend()) return;
    loadForm(statusLegend());
    attachToolWindow(statusLegend());
}

void ToolWindows::ShowLegend() {
    ToolWindow* legend = nullptr;
    netlib::skipFailure([&] { legend = FindTdvScopeLegend(); });
    if (!legend) return;
    // Each setting is skipped on its own if it fails, so the legend still comes up.
    netlib::skipFailure([&] { windowAs<ScopeLegendWindow>(*legend, "ShowSteps").setShowSteps(true); });
    netlib::skipFailure([&] { windowAs<SupportedMotorWindow>(*legend, "IsForVyq").setIsForVyq(true); });
    netlib::skipFailure([&] {
        legend->show();
        legend->raise();
    });
}

void ToolWindows::ShowStatusLegend() {
    if (!statusLegend()) netlib::skipFailure([&] { GetStatusLegend(); });
    if (!statusLegend()) return;
    netlib::skipFailure([&] {
        // A legend its user closed left the open list but was kept alive by its slot. It must be
        // listed again, or its next close would not be handled here.
        loadForm(statusLegend());
        statusLegend()->show();
        statusLegend()->raise();
    });
}

void ToolWindows::UpdateTransientException(const QString& newMsg) {
    // Until the status legend has been made there is nobody to tell.
    if (!statusLegend()) return;
    netlib::skipFailure(
        [&] {
            windowAs<StatusLegendWindow>(*statusLegend(), "UpdateTransientExceptions")
                .UpdateTransientExceptions(newMsg);
        },
        [&](const QString& d) { trace(QStringLiteral(".UpdateTransientException err=") + d); });
}

// ===========================================================================
// Re-attaching and releasing the tool windows
// ===========================================================================
//
// Each step stands on its own: a window that fails to attach or to let go is
// traced and the others still follow the node. The shell's own steps take their
// places among the registrations' steps (ReattachStep, ReleaseStep).

namespace {
constexpr int place(ReattachStep step) {
    return static_cast<int>(step);
}
constexpr int place(ReleaseStep step) {
    return static_cast<int>(step);
}
} // namespace

void ToolWindows::runSteps(const char* procedure, QList<Step> steps) {
    // Stable, so steps with the same place run in the order they were added. Places 20, 10, 10 run
    // as the first 10, the second 10, then 20; at equal places the shell's steps come before the
    // registrations', which are appended later.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step& a, const Step& b) { return a.place < b.place; });
    for (const Step& step : steps)
        netlib::skipFailure(step.run, [&](const QString& d) {
            trace(QStringLiteral(".%1 %2 err=%3").arg(QLatin1String(procedure), step.what, d));
        });
}

void ToolWindows::addWindowSteps(QList<Step>& steps, bool reattach) {
    for (const WindowRegistration& r : m_registry.registrations()) {
        for (const NodeStep& s : reattach ? r.onReattach : r.onRelease) {
            const QString type = r.type;
            // Points into the registry's own list, so the steps must run before the registrations
            // change; both callers run them at once.
            const NodeStep* step = &s;
            const bool isKept = r.kept;
            steps.append({s.place, s.label.isEmpty() ? type : s.label, [this, type, step, isKept, reattach] {
                              if (step->whole) {
                                  step->whole(*this);
                                  return;
                              }
                              // Looked up when the step runs, not when it is gathered, because an
                              // earlier step may have opened or closed the window.
                              ToolWindow* w = FindForm(type);
                              // A re-attach takes the kept window anew from the open ones.
                              if (reattach && isKept) {
                                  // If no window of the type is open, this empties the slot and a
                                  // closed kept window is destroyed. A release leaves the slot
                                  // alone.
                                  setMember(m_kept[type], w);
                                  w = m_kept.value(type);
                              }
                              if (!w) return;
                              if (step->withWindow)
                                  step->withWindow(*w, *this);
                              else if (reattach)
                                  attachToolWindow(w);
                              else
                                  w->ReleaseControl();
                          }});
        }
    }
}

void ToolWindows::ReattachToolWindows() {
    ++m_reattachCount;
    netlib::NetLib* net = m_session.network();
    netlib::PhysDriveObj* node = m_session.currentNode();
    // The steps capture locals by reference, which holds because runSteps finishes before this
    // method returns.
    QList<Step> steps = {
        {place(ReattachStep::Scope), QStringLiteral("ScopeFormBrx1"),
         [&] {
             m_scope.setPanelEnabled(m_session.windowActive());
             m_scope.UIRef()->AttachControl(net, node, m_mainWindow, PROJECT::ProductName(),
                                            QString::fromLatin1(uitools::kAttachSection));
         }},
        {place(ReattachStep::Alerts), QStringLiteral("alerts"),
         [&] {
             if (node && node->AlertPresent() && m_menus) m_menus->UpdateAlertSummary();
         }},
        {place(ReattachStep::StatusLegend), typeOf(ShellRole::StatusLegend),
         [&] {
             // An open legend that GetStatusLegend merely adopts is not attached there, so the
             // attach below is what moves it to the node.
             if (!statusLegend()) GetStatusLegend();
             if (statusLegend()) attachToolWindow(statusLegend());
         }},
    };
    addWindowSteps(steps, true);
    runSteps("ReattachToolWindows", steps);
}

void ToolWindows::ReleaseToolWindows() {
    ++m_releaseCount;
    QList<Step> steps = {
        {place(ReleaseStep::Node), QStringLiteral("node"),
         [&] {
             m_session.setCurrentNode(nullptr);
             m_session.setCurrentMotor(nullptr);
             // Skipped on its own, so a tuner that fails to let go does not keep the node bindings
             // from being dropped.
             netlib::skipFailure(
                 [&] { m_tuner.NetRefs(nullptr, m_session.network()); },
                 [&](const QString& d) { trace(QStringLiteral(".ReleaseToolWindows tuner err=") + d); });
             if (m_bindings) m_bindings->dropNodeBindings();
         }},
        // Release never makes a window: a status legend that does not exist has nothing to let go of.
        {place(ReleaseStep::StatusLegend), typeOf(ShellRole::StatusLegend),
         [&] {
             // Looks for an open legend that the slot does not know yet. The release also reaches
             // a kept legend that is closed, as it goes through the slot and not the open list.
             if (!statusLegend()) statusLegend() = FindForm(typeOf(ShellRole::StatusLegend));
             if (statusLegend()) statusLegend()->ReleaseControl();
         }},
        {place(ReleaseStep::Scope), QStringLiteral("ScopeFormBrx1"),
         [&] { m_scope.UIRef()->ReleaseControl(); }},
        {place(ReleaseStep::MotorPanel), QStringLiteral("DalZorbCtl1"),
         [&] { m_motorPanel.UIRef()->ReleaseControl(); }},
        {place(ReleaseStep::ModeMenu), QStringLiteral("mode menu"),
         [&] {
             if (m_menus) m_menus->ModeMenuClear();
         }},
    };
    addWindowSteps(steps, false);
    runSteps("ReleaseToolWindows", steps);
}

} // namespace halvane
