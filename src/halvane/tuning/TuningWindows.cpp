/*
 * Builds one WindowRegistration per tuning window and hands it to the registry, so that opening,
 * menus and node changes can be driven from those records. Nothing is opened during registration:
 * the factories and hooks stored in a record are only kept for later calls. A record is moved into
 * the registry by add, so its flags, role, hooks and node steps must be complete before that call.
 * The motor identity dialog alone brings its own open function, which makes, attaches, shows and
 * unloads the window itself.
 */
#include "halvane/tuning/TuningWindows.h"

#include "halvane/main/MainSession.h"
#include "halvane/main/ShellWindows.h"
#include "halvane/tuner/AutoTuner.h"
#include "halvane/tuner/TunerWindow.h"
#include "halvane/tuning/frmAccEnhMonitor.h"
#include "halvane/tuning/frmAutoTuneMonitor.h"
#include "halvane/tuning/frmAutotuneWizard.h"
#include "halvane/tuning/frmFineTuning.h"
#include "halvane/tuning/frmMotorID.h"
#include "halvane/tuning/frmOnConnect.h"
#include "halvane/tuning/frmOptOrLoad.h"
#include "halvane/tuning/frmROSetup.h"
#include "halvane/tuning/frmTuningSetup.h"
#include "netlib/api/SkipFailure.h"

namespace halvane {

namespace {

using uitools::ToolWindow;

/// Always a new motor identity dialog for the supported motor, whatever the network object.
void openMotorIdentity(WindowContext& c) {
    ToolWindow* w = c.make(QStringLiteral("frmMotorID"));
    if (!w) return;
    // A failure here is skipped: the dialog then goes on to its attach without the flag.
    netlib::skipFailure([&] { windowAs<SupportedMotorWindow>(*w, "IsForVyq").setIsForVyq(true); });
    // Becomes true only once attach has returned, so an attach that throws inside skipFailure
    // leaves it false and leads to the trace line instead of the dialog.
    bool attached = false;
    netlib::skipFailure([&] {
        c.attach(*w);
        attached = true;
    });
    if (attached) {
        c.centerOverMain(w);
        netlib::skipFailure([&] { w->ShowModal(); });
    } else {
        c.trace(QStringLiteral(".Show frmMotorID not shown: its attach failed"));
    }
    // Reached on both branches, also after a ShowModal that failed, because the failures above are
    // skipped. A return added before this line would leave the window made above loaded.
    c.unload(w);
}

/// A window opened whatever the network, whose errors reach its caller.
WindowRegistration anyNetwork(const char* type, const char* menu, bool modal,
                              std::function<ToolWindow*()> factory) {
    WindowRegistration r = WindowRegistration::of(type, menu, modal, std::move(factory));
    r.networkTest = false;
    r.ignoreErrors = false;
    return r;
}

} // namespace

void registerTuningWindows(ToolWindowRegistry& registry) {
    using R = WindowRegistration;
    R tuningSetup = R::of("frmTuningSetup", "mnuTuneSel", false, [] { return new frmTuningSetup; });
    tuningSetup.hourglass = true;
    tuningSetup.role = ShellRole::TuningSetup;
    registry.add(std::move(tuningSetup.follows(ReattachStep::TuningSetup, ReleaseStep::TuningSetup)));
    // Opened by the node settings' command (the entry is named for its availability).
    R wizard =
        anyNetwork("frmAutotuneWizard", "mnuOptimizeItem", false, [] { return new frmAutotuneWizard; });
    wizard.role = ShellRole::TuningWizard;
    registry.add(std::move(wizard));
    R onConnect = R::of("frmOnConnect", "", true, [] { return new frmOnConnect; });
    // Only the network test is switched off here. Unlike anyNetwork, this record keeps the error
    // handling that WindowRegistration::of gave it; the same holds for frmOptOrLoad and
    // frmMotorID.
    onConnect.networkTest = false;
    onConnect.role = ShellRole::ConnectPrompt;
    registry.add(std::move(onConnect));
    R optOrLoad = R::of("frmOptOrLoad", "", true, [] { return new frmOptOrLoad; });
    optOrLoad.networkTest = false;
    optOrLoad.role = ShellRole::LoadChoicePrompt;
    registry.add(std::move(optOrLoad));
    R motorId = R::of("frmMotorID", "mnuEditMotorIDitem", true, [] { return new frmMotorID; });
    motorId.networkTest = false;
    motorId.role = ShellRole::MotorIdentity;
    motorId.open = &openMotorIdentity;
    registry.add(std::move(motorId));
    R fine = R::of("frmFineTuning", "mnuFineTuning", false, [] { return new frmFineTuning; });
    fine.hourglass = true;
    registry.add(std::move(fine.follows(ReattachStep::FineTuning, ReleaseStep::FineTuning)));
    // The calibrations write their test values through the program's journals of the motors.
    const auto handTheJournals = [](ToolWindow& w, WindowContext& c, int) {
        // A window that is no JournalWindow is passed over without an error. The window gets a
        // pointer to the tuner's own journals, so the tuner must outlive its use of them.
        if (auto* j = dynamic_cast<JournalWindow*>(&w)) j->setJournals(&c.tuner().journals());
    };
    R accEnh = anyNetwork("frmAccEnhMonitor", "mnuAccEnh", false, [] { return new frmAccEnhMonitor; });
    accEnh.before = handTheJournals;
    registry.add(std::move(accEnh.follows(ReattachStep::AccEnhMonitor, ReleaseStep::AccEnhMonitor)));
    R ro = anyNetwork("frmROSetup", "mnuROSetup", false, [] { return new frmROSetup; });
    ro.before = handTheJournals;
    registry.add(std::move(ro));
    // The auto-tune monitor binds through NetRefs with the tuner, on its show and on every node change.
    R monitor =
        anyNetwork("frmAutoTuneMonitor", "mnuAutoTuneDbg", false, [] { return new frmAutoTuneMonitor; });
    monitor.bind = [](ToolWindow& w, WindowContext& c) {
        windowAs<TunerWindow>(w, "NetRefs").NetRefs(c.currentNode(), c.network(), &c.tuner());
    };
    // The step takes a copy of monitor.bind, so bind must be assigned before this line; otherwise
    // an empty function would be stored for the node change.
    monitor.onReattach.push_back(NodeStep::withOpen(ReattachStep::AutoTuneMonitor, monitor.bind));
    monitor.onRelease.push_back(
        NodeStep::withOpen(ReleaseStep::AutoTuneMonitor, [](ToolWindow& w, WindowContext&) {
            // Null for all three lets go of the node, the network and the tuner together, the
            // reverse of bind.
            windowAs<TunerWindow>(w, "NetRefs").NetRefs(nullptr, nullptr, nullptr);
        }));
    registry.add(std::move(monitor));
}

} // namespace halvane
