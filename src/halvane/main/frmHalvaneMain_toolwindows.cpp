// Tool windows of the main window: the list of open windows and the one factory,
// the finders, the show procedures (one general procedure and its variations),
// the chaining events between dialogs, the scope panel's legend requests, and
// the re-attach and release of every open tool window on a node change.

#include "halvane/main/frmHalvaneMain.h"

#include "halvane/main/StandInWindow.h"
#include "halvane/main/frmHalvaneMain_p.h"

#include "halvane/foundation/PROJECT.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "netlib/api/DriveInfoObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QEvent>

using mainwin::kAllBits;
using mainwin::objectArg;

namespace {

/// Restores the pointer when the show procedure ends, however it ends.
class HourglassGuard {
public:
    // The pointer is pushed only when asked for; m_on remembers that, so the destructor pops
    // exactly what was pushed here, also when an exception leaves the scope.
    explicit HourglassGuard(bool on) : m_on(on) {
        if (m_on) XmlRegFormShimware::PushHourglass();
    }
    ~HourglassGuard() {
        if (m_on) XmlRegFormShimware::PopHourglass();
    }
    // A copy would pop a second time for a single push, so copying is ruled out.
    HourglassGuard(const HourglassGuard&) = delete;
    HourglassGuard& operator=(const HourglassGuard&) = delete;

private:
    bool m_on;
};

} // namespace

// ===========================================================================
// The factory and the list of open windows
// ===========================================================================

StandInWindow* frmHalvaneMain::createToolWindow(const QString& typeName) {
    // Every tool window, dialog and prompt of the main window is made here; each
    // real window takes the place of its stand-in in this one function.
    auto* w = new StandInWindow(typeName);
    // The new window has no parent and is on no list yet. The caller has to pass it to loadForm,
    // which makes it known to FindForm and wires its events; unloadForm later disposes of it.
    w->setWindowFlag(Qt::Window, true);
    w->setWindowTitle(typeName);
    w->resize(360, 200);
    return w;
}

// Puts a window on the list of open windows and, the first time only, wires its close event and
// its eventRaised signal to the main window. A null window or one already listed changes nothing.
// Showing is left to the caller, so a listed window can still be hidden, as the status legend is
// after GetStatusLegend has made it.
void frmHalvaneMain::loadForm(StandInWindow* w) {
    if (!w || m_forms.contains(w)) return;
    m_forms.append(w);
    // m_wired outlasts the entry in m_forms. A dialog member that was unloaded and is now loaded
    // again is still found here and is not connected a second time; a double connection would run
    // toolWindow_event twice for one raised event.
    m_wired.removeAll(nullptr);
    if (!m_wired.contains(w)) {
        m_wired.append(w);
        w->installEventFilter(this);
        connect(
            w, &StandInWindow::eventRaised, this,
            [this, w](const QString& name, const QVariantList& args) { toolWindow_event(w, name, args); });
    }
}

// Takes a window off the list, hides it and destroys it unless a member still holds it. The wiring
// stays in place for a held object, so loadForm can list it again without reconnecting.
void frmHalvaneMain::unloadForm(StandInWindow* w) {
    if (!w) return;
    m_forms.removeAll(w);
    m_forms.removeAll(nullptr);
    w->hide();
    // A dialog member keeps its object; the window is made anew when it is shown again.
    const bool held = w == m_frmInputs || w == m_frmNodeStop || w == m_frmLimSw || w == m_frmSoftLim ||
                      w == m_frmOnDisable || w == m_frmHomeActions || w == m_frmStatLgnd || w == m_flashForm;
    // Deletion is deferred because eventFilter calls unloadForm while the window is still handling
    // its own close event; deleting it at once would destroy an object whose event handler is
    // running.
    if (!held) w->deleteLater();
}

// Catches the user closing a tool window, so that its entry in m_forms goes away just as when code
// unloads it. Without this a closed window would still count as open and be re-attached on the
// next node change.
bool frmHalvaneMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) {
        auto* w = qobject_cast<StandInWindow*>(watched);
        if (w && m_forms.contains(w)) unloadForm(w);
    }
    // The event is passed on and not swallowed, so the window still carries out its own close.
    return QMainWindow::eventFilter(watched, event);
}

// Entries are guarded pointers that turn null when a window is destroyed elsewhere; such entries
// are left out of the result.
QList<StandInWindow*> frmHalvaneMain::openWindows() const {
    QList<StandInWindow*> out;
    for (const auto& w : m_forms)
        if (w) out << w.data();
    return out;
}

// Searches listed windows only, by exact type name, and returns the first one loaded if several
// share a name. A dialog member that was closed still has its object but is off the list, so it is
// not found here.
StandInWindow* frmHalvaneMain::FindForm(const QString& className) const {
    for (const auto& w : m_forms)
        if (w && w->typeName() == className) return w.data();
    return nullptr;
}

StandInWindow* frmHalvaneMain::dialogMember(const QString& memberName) const {
    const QHash<QString, const QPointer<StandInWindow>*> members = {
        {QStringLiteral("m_frmInputs"), &m_frmInputs},
        {QStringLiteral("m_frmNodeStop"), &m_frmNodeStop},
        {QStringLiteral("m_frmLimSw"), &m_frmLimSw},
        {QStringLiteral("m_frmSoftLim"), &m_frmSoftLim},
        {QStringLiteral("m_frmOnDisable"), &m_frmOnDisable},
        {QStringLiteral("m_frmHomeActions"), &m_frmHomeActions},
        {QStringLiteral("m_frmStatLgnd"), &m_frmStatLgnd},
    };
    // The table holds the addresses of the members, so the result is what the member holds now. A
    // name that is not in the table yields a null entry and so a null result, the same answer as
    // for an empty member.
    const auto* m = members.value(memberName);
    return m ? m->data() : nullptr;
}

namespace {

/// Sets a dialog member; an object it let go of that has no open window and no
/// other holder is destroyed.
void setMember(QPointer<StandInWindow>& member, StandInWindow* value,
               const QList<QPointer<StandInWindow>>& forms,
               const QList<const QPointer<StandInWindow>*>& others) {
    // The old object must be read before the member is overwritten. unloadForm spares an object
    // that a member holds, so once the last member lets go of a closed dialog nothing else would
    // destroy it; that is done here. An object still in the list is left alone, since unloadForm
    // will deal with it when it closes.
    StandInWindow* old = member.data();
    member = value;
    if (!old || old == value || forms.contains(old)) return;
    for (const auto* o : others)
        if (o->data() == old) return;
    old->deleteLater();
}

} // namespace

// ===========================================================================
// The general show procedure
// ===========================================================================

void frmHalvaneMain::attachToolWindow(StandInWindow* w) {
    // The current node and network are passed as they stand, null included. A failure is not
    // caught here: showToolWindow and the steps of ReattachToolWindows each decide what it means
    // for their window.
    w->UIRef()->AttachControl(m_session.network(), m_session.currentNode(), this, PROJECT::ProductName(),
                              QString::fromLatin1(uitools::kAttachSection));
}

// Finds or makes the window, lists it, attaches it and shows it, in that order, with the
// variations taken from the description passed in. With ignoreErrors on, a failing step is
// skipped; with it off, the failure leaves through the caller and the hourglass is still restored
// by its guard.
void frmHalvaneMain::showToolWindow(const ToolWindowShow& how) {
    const QString cls = QString::fromLatin1(how.className);
    auto run = [&](auto&& fn) {
        if (how.ignoreErrors)
            mainwin::skip(fn);
        else
            fn();
    };
    // 1.
    if (how.networkTest && !m_session.network()) return;
    HourglassGuard hourglass(how.hourglass);
    // 2-3. Found, held by the member, or new.
    StandInWindow* w = nullptr;
    // With a member given, only the member is looked at, and a closed dialog that it still holds
    // is used again. Without one, the window has to be on the open list to be reused.
    run([&] { w = how.member ? how.member->data() : FindForm(cls); });
    if (!w) {
        w = createToolWindow(cls);
        if (how.member) *how.member = w;
    }
    // Must be read before loadForm, which lists the window in any case. It tells a window made or
    // reopened by this call, to be unloaded if the attach fails, from one that was already open,
    // which stays.
    const bool wasOpen = m_forms.contains(w);
    loadForm(w);
    // Runs after loadForm has wired the window, so an event raised while values are being set
    // already reaches toolWindow_event.
    if (how.beforeAttach) run([&] { how.beforeAttach(*w); });
    // 4. Attach. A window whose attach failed is not shown: it would show, and
    //    commit to, the node it was attached to before.
    bool attached = false;
    // run may swallow the failure, so the flag set on the last line of the step is the one sign
    // that the attach went through.
    run([&] {
        if (how.bind)
            how.bind(*w);
        else
            attachToolWindow(w);
        attached = true;
    });
    if (!attached) {
        TraceLine(QStringLiteral(".Show %1 not shown: its attach failed").arg(cls), kAllBits);
        if (!wasOpen) unloadForm(w);
        return;
    }
    if (how.afterAttach) run([&] { how.afterAttach(*w); });
    // 5. Show.
    if (how.modal) {
        // Closing the dialog already passes through eventFilter and unloadForm, so the object may
        // be gone when ShowModal returns. If it still exists, unloading it once more only repeats
        // a removal and a hide; if it was merely hidden, this is what takes it off the list.
        QPointer<StandInWindow> guard(w);
        run([&] { w->ShowModal(); });
        // The modal dialog has closed.
        if (guard) unloadForm(guard);
    } else {
        run([&] {
            // A window that is already open is brought to the front and given the focus; show
            // alone would leave it behind the others.
            w->show();
            w->raise();
            w->activateWindow();
        });
    }
}

// ===========================================================================
// Show procedures
// ===========================================================================

void frmHalvaneMain::ShowInputSetupDlg() {
    // The member is passed because toolWindow_event handles events only from the object
    // m_frmInputs holds; a window found by name alone could not open the limit switch, node stop
    // or torque limit dialogs.
    showToolWindow({"frmInputSetup", &m_frmInputs});
}

void frmHalvaneMain::ShowTrqLimitDlg(bool shortForm) {
    ToolWindowShow how{"frmTrqLimitSetup"};
    // ShortForm is set once the window is attached, unlike Caller in ShowEstopDecelDlg, which has
    // to be there before the attach.
    how.afterAttach = [shortForm](StandInWindow& w) { w.letMember(QStringLiteral("ShortForm"), shortForm); };
    showToolWindow(how);
}

void frmHalvaneMain::ShowHomingSetupDlg() {
    showToolWindow({"frmHomingSetup"});
}

void frmHalvaneMain::ShowSoftLimDlg() {
    showToolWindow({"frmSoftLimSetup", &m_frmSoftLim});
}

void frmHalvaneMain::ShowFineTuningDlg() {
    ToolWindowShow how{"frmFineTuning"};
    how.modal = false;
    how.hourglass = true;
    showToolWindow(how);
}

void frmHalvaneMain::ShowOpModeDlg() {
    showToolWindow({"frmOpMode"});
}

// Shows the dialog only for a drive that reports power options. The network and the node are
// tested first, as the query needs the node.
void frmHalvaneMain::ShowBlowerSetupDlg() {
    if (!m_session.network() || !m_session.currentNode()) return;
    bool powerOptions = false;
    // A failing query leaves powerOptions false, so a drive that cannot be asked is treated like
    // one without the options.
    mainwin::skip([&] {
        netlib::DriveInfoObj* info = m_session.currentNode()->DriveInfo();
        powerOptions = info && info->HasPowerOptions() == 1;
    });
    if (!powerOptions) return;
    showToolWindow({"frmBlowerSetup"});
}

void frmHalvaneMain::ShowHomingActionDlg() {
    ToolWindowShow how{"frmHomingAction", &m_frmHomeActions};
    how.modal = false;
    showToolWindow(how);
}

// The menu entry adds conditions that ShowHomingActionDlg does not test itself: a current node of
// type nodeZORBMotor and level2 on. The null test has to come first, since the type name is read
// from the node.
void frmHalvaneMain::mnuHomingActions_Click() {
    if (!m_session.currentNode() || m_session.currentNode()->typeName() != QLatin1String("nodeZORBMotor") || !m_session.level2()) return;
    ShowHomingActionDlg();
}

void frmHalvaneMain::ShowTrackingLimitDlg() {
    showToolWindow({"frmTrackingLimitSetup"});
}

void frmHalvaneMain::ShowMoveDoneDlg() {
    showToolWindow({"frmMoveDoneSetup"});
}

void frmHalvaneMain::ShowFilteringDlg() {
    showToolWindow({"frmFiltering"});
}

// Caller is handed over before the attach, so the window already knows it while it is being
// attached.
void frmHalvaneMain::ShowEstopDecelDlg(std::int32_t caller) {
    ToolWindowShow how{"frmEstopDecelSetup"};
    how.beforeAttach = [caller](StandInWindow& w) { w.letMember(QStringLiteral("Caller"), caller); };
    showToolWindow(how);
}

void frmHalvaneMain::ShowRegenSetupDlg() {
    showToolWindow({"frmRegenSetup"});
}

void frmHalvaneMain::ShowOnDisableDlg() {
    showToolWindow({"frmOnDisableSetup", &m_frmOnDisable});
}

void frmHalvaneMain::ShowHVMonitorDlg() {
    ToolWindowShow how{"frmHVMonitor"};
    how.modal = false;
    how.hourglass = true;
    showToolWindow(how);
}

// Doubles as the refresh after the mode changes: with the mode on it opens the panel or brings it
// forward, with the mode off it closes an open one.
void frmHalvaneMain::ShowTechSupportDlg() {
    if (!m_session.network()) return;
    if (!techSupportOn()) {
        // Tuning-support mode off: an open panel is closed and nothing is shown.
        CloseTechSupport();
        return;
    }
    ToolWindowShow how{"frmTechSupport"};
    how.modal = false;
    showToolWindow(how);
}

void frmHalvaneMain::ShowTuningSetupDlg() {
    ToolWindowShow how{"frmTuningSetup"};
    how.modal = false;
    how.hourglass = true;
    showToolWindow(how);
}

void frmHalvaneMain::CloseTechSupport() {
    if (StandInWindow* w = FindTechSupport()) unloadForm(w);
}

void frmHalvaneMain::CloseTuningSetup() {
    if (StandInWindow* w = FindTuningSetup()) unloadForm(w);
}

// Opens even without a network and lets a failure reach the caller. Its binding is NetRefs in
// place of the general attach, because the window needs the tuner as well.
void frmHalvaneMain::ShowAutoTuneMonitor() {
    ToolWindowShow how{"frmAutoTuneMonitor"};
    how.modal = false;
    how.networkTest = false;
    how.ignoreErrors = false;
    how.bind = [this](StandInWindow& w) {
        // NetRefs takes the node first and the network second, while MyApp in ShowShutdownsDlg
        // takes the network first. ReattachToolWindows repeats both calls, so a change of
        // arguments has to be made there too.
        w.invoke(QStringLiteral("NetRefs"),
                 {objectArg(m_session.currentNode()), objectArg(m_session.network()), objectArg(m_autoTuner)});
    };
    showToolWindow(how);
}

void frmHalvaneMain::ShowShutdownsDlg() {
    ToolWindowShow how{"frmShutdowns"};
    how.modal = false;
    how.hourglass = true;
    how.bind = [this](StandInWindow& w) {
        w.invoke(QStringLiteral("MyApp"), {objectArg(m_session.network()), objectArg(m_session.currentNode())});
    };
    showToolWindow(how);
}

// Like ShowAutoTuneMonitor, it skips the network test and passes failures on, but it uses the
// general attach.
void frmHalvaneMain::ShowAccEnhDlg() {
    ToolWindowShow how{"frmAccEnhMonitor"};
    how.modal = false;
    how.networkTest = false;
    how.ignoreErrors = false;
    showToolWindow(how);
}

void frmHalvaneMain::ShowSoftInputsDlg() {
    ToolWindowShow how{"frmSoftInputs"};
    how.modal = false;
    showToolWindow(how);
}

void frmHalvaneMain::ShowROSetupDlg() {
    ToolWindowShow how{"frmROSetup"};
    how.modal = false;
    how.networkTest = false;
    how.ignoreErrors = false;
    showToolWindow(how);
}

void frmHalvaneMain::ShowNodeStopDlg() {
    showToolWindow({"frmNodeStopSetup", &m_frmNodeStop});
}

void frmHalvaneMain::ShowLimitSwitchDlg() {
    showToolWindow({"frmLimitSwitchSetup", &m_frmLimSw});
}

// Follows the steps of showToolWindow by hand, since that procedure would reuse a window that is
// already open. Value, attach and modal show are guarded one by one, so the closing unloadForm is
// reached on either path.
void frmHalvaneMain::mnuEditMotorIDitem_Click() {
    // Always a new motor identity dialog, whatever the network object.
    StandInWindow* w = createToolWindow(QStringLiteral("frmMotorID"));
    loadForm(w);
    mainwin::skip([&] { w->letMember(QStringLiteral("IsForVyq"), true); });
    // As in showToolWindow, the flag tells whether the attach got through, because skip hides the
    // failure.
    bool attached = false;
    mainwin::skip([&] {
        attachToolWindow(w);
        attached = true;
    });
    if (attached) {
        if (m_mainKeys) m_mainKeys->CenterOverMain(w);
        mainwin::skip([&] { w->ShowModal(); });
    } else {
        TraceLine(QStringLiteral(".Show frmMotorID not shown: its attach failed"), kAllBits);
    }
    unloadForm(w);
}

// ===========================================================================
// Legends
// ===========================================================================

StandInWindow* frmHalvaneMain::FindTdvScopeLegend() {
    // Despite its name the function also makes the legend when none is open. It is listed but
    // neither attached nor shown, which ScopeFormBrx1_ShowLegend does for the showing.
    if (StandInWindow* w = FindForm(QStringLiteral("frmTdvScopeLegend"))) return w;
    StandInWindow* w = createToolWindow(QStringLiteral("frmTdvScopeLegend"));
    loadForm(w);
    return w;
}

// Makes sure m_frmStatLgnd holds a legend: one already open is taken over as it is, otherwise a
// new one is made, listed and attached, but not shown.
void frmHalvaneMain::GetStatusLegend() {
    if (StandInWindow* open = FindForm(QStringLiteral("frmStatusLegend"))) {
        m_frmStatLgnd = open;
        return;
    }
    m_frmStatLgnd = createToolWindow(QStringLiteral("frmStatusLegend"));
    loadForm(m_frmStatLgnd);
    attachToolWindow(m_frmStatLgnd);
}

// Each step is skipped on its own, so a legend that refuses one of the two values is still shown.
void frmHalvaneMain::ScopeFormBrx1_ShowLegend() {
    StandInWindow* legend = nullptr;
    mainwin::skip([&] { legend = FindTdvScopeLegend(); });
    if (!legend) return;
    mainwin::skip([&] { legend->letMember(QStringLiteral("ShowSteps"), true); });
    mainwin::skip([&] { legend->letMember(QStringLiteral("IsForVyq"), true); });
    mainwin::skip([&] {
        legend->show();
        legend->raise();
    });
}

void frmHalvaneMain::ScopeFormBrx1_ShowStatusLegend() {
    if (!m_frmStatLgnd) mainwin::skip([&] { GetStatusLegend(); });
    if (!m_frmStatLgnd) return;
    mainwin::skip([&] {
        // The user may have closed the legend, which takes it off the list while the member keeps
        // the object. Listing it again lets FindForm see it and lets eventFilter unload it on the
        // next close.
        loadForm(m_frmStatLgnd);
        m_frmStatLgnd->show();
        m_frmStatLgnd->raise();
    });
}

void frmHalvaneMain::ScopeFormBrx1_UpdateTransientException(const QString& newMsg) {
    // Until the status legend has been made there is nobody to tell.
    if (!m_frmStatLgnd) return;
    mainwin::skip(
        [&] { m_frmStatLgnd->invoke(QStringLiteral("UpdateTransientExceptions"), {newMsg}); },
        [&](const QString& d) { TraceLine(QStringLiteral(".UpdateTransientException err=") + d, kAllBits); });
}

// ===========================================================================
// Chaining and the dialogs' events
// ===========================================================================

void frmHalvaneMain::toolWindow_event(StandInWindow* w, const QString& name, const QVariantList& args) {
    // Routes an event by the member that holds the sender and then by its name, ignoring case.
    // Events of windows outside the four members tested here, or with other names, are dropped.
    // The whole dispatch is guarded, so a failing handler does not throw through the signal that
    // called it.
    Q_UNUSED(args);
    auto is = [&name](const char* event) {
        return name.compare(QLatin1String(event), Qt::CaseInsensitive) == 0;
    };
    // Only the events of the instances the dialog members hold are handled.
    mainwin::skip([&] {
        if (w == m_frmInputs) {
            if (is("ShowLimSwitchSetup"))
                m_frmInputs_ShowLimSwitchSetup();
            else if (is("ShowNodeStopSetup"))
                m_frmInputs_ShowNodeStopSetup();
            else if (is("ShowTorqueLimSetup"))
                m_frmInputs_ShowTorqueLimSetup();
        } else if (w == m_frmNodeStop) {
            if (is("ShowRampDecelSetup")) m_frmNodeStop_ShowRampDecelSetup();
        } else if (w == m_frmHomeActions) {
            if (is("ShowHomingSetup")) m_frmHomeActions_ShowHomingSetup();
        } else if (w == m_frmStatLgnd) {
            if (is("ClearAlerts")) m_frmStatLgnd_ClearAlerts();
        }
    });
}

void frmHalvaneMain::m_frmStatLgnd_ClearAlerts() {
    m_motorCmds->m_frmStatLgnd_ClearAlerts();
}

// ===========================================================================
// Re-attaching and releasing the tool windows
// ===========================================================================
//
// Each window's step stands on its own: a window that fails to attach or to let
// go is traced and the others still follow the node.

void frmHalvaneMain::ReattachToolWindows() {
    // Runs after a node change, when the session already holds the new network and node. The order
    // is the scope panel, the alert summary, then the tool windows, and last the input-power
    // window, which is made anew.
    ++m_reattachCount;
    auto step = [this](const char* what, auto&& fn) {
        mainwin::skip(fn, [&](const QString& d) {
            TraceLine(QStringLiteral(".ReattachToolWindows %1 err=%2").arg(QLatin1String(what), d), kAllBits);
        });
    };
    // Dialog members that could hold the same object. setMember consults the others before it
    // destroys one, so a new dialog member belongs in this list.
    const QList<QPointer<StandInWindow>*> members = {&m_frmInputs,  &m_frmNodeStop,  &m_frmLimSw,
                                                     &m_frmSoftLim, &m_frmOnDisable, &m_frmHomeActions,
                                                     &m_frmStatLgnd};
    auto others = [&](const QPointer<StandInWindow>* self) {
        QList<const QPointer<StandInWindow>*> out;
        for (auto* m : members)
            if (m != self) out << m;
        return out;
    };
    auto attachOpen = [&](const char* what, StandInWindow* w) {
        step(what, [&] {
            if (w) attachToolWindow(w);
        });
    };
    // Points the member at the open window of its class, or at nothing. Say m_frmNodeStop holds a
    // dialog the user closed: FindForm returns null, the member becomes null, and the closed
    // object is destroyed, so it is never left attached to the previous node. The next show makes
    // a new one.
    auto attachMember = [&](const char* what, QPointer<StandInWindow>& member, const QString& cls) {
        step(what, [&] {
            setMember(member, FindForm(cls), m_forms, others(&member));
            if (member) attachToolWindow(member);
        });
    };
    // 1. Scope panel.
    step("ScopeFormBrx1", [&] {
        // The scope panel belongs to the main window and not to m_forms, so it is attached
        // directly and enabled only while the session's window is active.
        ScopeFormBrx1->letMember(QStringLiteral("Enabled"), m_session.windowActive());
        ScopeFormBrx1->UIRef()->AttachControl(m_session.network(), m_session.currentNode(), this, PROJECT::ProductName(),
                                              QString::fromLatin1(uitools::kAttachSection));
    });
    // 2. Alert summary of a node that reports an alert.
    step("alerts", [&] {
        if (m_session.currentNode() && m_session.currentNode()->AlertPresent()) m_nodeSettings->UpdateAlertSummary();
    });
    // 3-22.
    attachOpen("frmTechSupport", FindTechSupport());
    step("frmStatusLegend", [&] {
        // On the first node change this makes the legend without showing it; from then on
        // ScopeFormBrx1_UpdateTransientException has a receiver.
        if (!m_frmStatLgnd) GetStatusLegend();
        if (m_frmStatLgnd) attachToolWindow(m_frmStatLgnd);
    });
    attachOpen("frmFiltering", FindFiltering());
    attachOpen("frmEstopDecelSetup", FindEstopDecelSetup());
    attachOpen("frmHomingSetup", FindHomingSetup());
    attachMember("frmNodeStopSetup", m_frmNodeStop, QStringLiteral("frmNodeStopSetup"));
    attachMember("frmInputSetup", m_frmInputs, QStringLiteral("frmInputSetup"));
    attachOpen("frmTrqLimitSetup", FindTrqLimitSetup());
    attachOpen("frmSoftInputs", FindSoftInputs());
    attachOpen("frmTuningSetup", FindTuningSetup());
    attachOpen("frmFineTuning", FindFineTuning());
    attachOpen("frmHVMonitor", FindHVMonitor());
    attachOpen("frmRegenSetup", FindRegenSetup());
    attachMember("frmLimitSwitchSetup", m_frmLimSw, QStringLiteral("frmLimitSwitchSetup"));
    attachMember("frmHomingAction", m_frmHomeActions, QStringLiteral("frmHomingAction"));
    attachOpen("frmOpMode", FindOpMode());
    attachMember("frmSoftLimSetup", m_frmSoftLim, QStringLiteral("frmSoftLimSetup"));
    step("frmShutdowns", [&] {
        if (StandInWindow* w = FindShutdowns())
            w->invoke(QStringLiteral("MyApp"), {objectArg(m_session.network()), objectArg(m_session.currentNode())});
    });
    step("frmAutoTuneMonitor", [&] {
        if (StandInWindow* w = FindAutoTuneMonitor())
            w->invoke(QStringLiteral("NetRefs"),
                      {objectArg(m_session.currentNode()), objectArg(m_session.network()), objectArg(m_autoTuner)});
    });
    attachOpen("frmAccEnhMonitor", FindAccEnhMonitor());
    // 23. The input-power window is rebuilt for the new node.
    step("frmHVMonitor rebuild", [&] {
        // unloadForm takes the old window off the list at once although its deletion is deferred.
        // ShowHVMonitorDlg therefore no longer finds it by name and makes a new one. Without the
        // unload the same object would only be brought forward.
        if (StandInWindow* w = FindHVMonitor()) {
            w->hide();
            unloadForm(w);
            ShowHVMonitorDlg();
        }
    });
}

// The counterpart of ReattachToolWindows: node and motor are cleared in the session first, so code
// run by the later steps already sees no current node. Windows stay open and only let go of their
// bindings, ready to be attached again.
void frmHalvaneMain::ReleaseToolWindows() {
    ++m_releaseCount;
    auto step = [this](const char* what, auto&& fn) {
        mainwin::skip(fn, [&](const QString& d) {
            TraceLine(QStringLiteral(".ReleaseToolWindows %1 err=%2").arg(QLatin1String(what), d), kAllBits);
        });
    };
    auto releaseOpen = [&](const char* what, StandInWindow* w) {
        step(what, [&] {
            if (w) w->UIRef()->ReleaseControl();
        });
    };
    // 1. Drop the node and what is bound to it.
    m_session.setCurrentNode(nullptr);
    m_session.setCurrentMotor(nullptr);
    // Only the node is taken from the tuner; it keeps the network, whereas the tuner's window
    // below loses all three references.
    step("tuner", [&] {
        if (m_autoTuner)
            m_autoTuner->invoke(QStringLiteral("NetRefs"), {objectArg(nullptr), objectArg(m_session.network())});
    });
    dropNodeBindings();
    // 2-19. Release never makes a window: a status legend that does not exist has
    // nothing to let go of.
    releaseOpen("frmTechSupport", FindTechSupport());
    step("frmStatusLegend", [&] {
        if (!m_frmStatLgnd) m_frmStatLgnd = FindForm(QStringLiteral("frmStatusLegend"));
        if (m_frmStatLgnd) m_frmStatLgnd->UIRef()->ReleaseControl();
    });
    releaseOpen("frmFiltering", FindFiltering());
    releaseOpen("frmEstopDecelSetup", FindEstopDecelSetup());
    releaseOpen("frmHomingSetup", FindHomingSetup());
    releaseOpen("frmNodeStopSetup", FindNodeStopSetup());
    step("frmInputSetup", [&] {
        // The pointer is copied before setMember clears the member. If the dialog is closed,
        // setMember only schedules its deletion, so ReleaseControl still reaches a live object. If
        // it is open it stays listed, and attachMember finds it by class at the next attach; until
        // then toolWindow_event ignores its events.
        StandInWindow* w = m_frmInputs;
        setMember(
            m_frmInputs, nullptr, m_forms,
            {&m_frmNodeStop, &m_frmLimSw, &m_frmSoftLim, &m_frmOnDisable, &m_frmHomeActions, &m_frmStatLgnd});
        if (w) w->UIRef()->ReleaseControl();
    });
    releaseOpen("frmTrqLimitSetup", FindTrqLimitSetup());
    releaseOpen("frmRegenSetup", FindRegenSetup());
    releaseOpen("frmSoftInputs", FindSoftInputs());
    releaseOpen("frmTuningSetup", FindTuningSetup());
    step("frmShutdowns", [&] {
        if (StandInWindow* w = FindShutdowns())
            w->invoke(QStringLiteral("MyApp"), {objectArg(nullptr), objectArg(nullptr)});
    });
    // Null takes the place of each argument, so the window holds neither node, network nor tuner
    // until ReattachToolWindows calls NetRefs again.
    step("frmAutoTuneMonitor", [&] {
        if (StandInWindow* w = FindAutoTuneMonitor())
            w->invoke(QStringLiteral("NetRefs"),
                      {objectArg(nullptr), objectArg(nullptr), objectArg(nullptr)});
    });
    releaseOpen("frmAccEnhMonitor", FindAccEnhMonitor());
    releaseOpen("frmFineTuning", FindFineTuning());
    releaseOpen("frmHVMonitor", FindHVMonitor());
    releaseOpen("frmLimitSwitchSetup", FindLimitSwitchSetup());
    releaseOpen("frmOpMode", FindOpMode());
    // 20-21. Scope panel, motor panel.
    step("ScopeFormBrx1", [&] { ScopeFormBrx1->UIRef()->ReleaseControl(); });
    step("DalZorbCtl1", [&] { DalZorbCtl1->UIRef()->ReleaseControl(); });
    // 22. Operating-mode menu.
    step("mode menu", [&] { ModeMenuClear(); });
}
