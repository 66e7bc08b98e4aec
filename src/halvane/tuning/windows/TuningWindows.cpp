/*
 * Describes four windows to the registry, each with a factory and the settings that differ from
 * the defaults. Tuning setup and fine tuning follow the node through their reattach and release
 * steps, while the two prompts and the motor identity dialog switch networkTest off. The motor
 * identity dialog also brings its own opener.
 */
#include "halvane/tuning/windows/TuningWindows.h"

#include "halvane/main/MainSession.h"
#include "halvane/main/ShellWindows.h"
#include "halvane/tuning/windows/frmFineTuning.h"
#include "halvane/tuning/windows/frmMotorID.h"
#include "halvane/tuning/windows/frmOnConnect.h"
#include "halvane/tuning/windows/frmOptOrLoad.h"
#include "halvane/tuning/windows/frmTuningSetup.h"
#include "netlib/api/SkipFailure.h"

namespace halvane {

namespace {

using uitools::ToolWindow;

/// Always a new motor identity dialog for the supported motor, whatever the network object.
void openMotorIdentity(WindowContext& c) {
    ToolWindow* w = c.make(QStringLiteral("frmMotorID"));
    if (!w) return;
    // Set before the attach, so the dialog already knows its motor when it is attached. A failure
    // here does not stop the opening.
    netlib::skipFailure([&] { windowAs<SupportedMotorWindow>(*w, "IsForVyq").setIsForVyq(true); });
    // skipFailure() swallows the exception, so this flag, set only after attach() returns, tells
    // whether the attach succeeded.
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
    // Reached after a failed attach and after a failed ShowModal() too, so the window made above
    // is unloaded in each case.
    c.unload(w);
}

} // namespace

void registerTuningWindows(ToolWindowRegistry& registry) {
    using R = WindowRegistration;
    R tuningSetup = R::of("frmTuningSetup", "mnuTuneSel", false, [] { return new frmTuningSetup; });
    tuningSetup.hourglass = true;
    tuningSetup.role = ShellRole::TuningSetup;
    // The registration is moved into the registry, so tuningSetup must not be used after this
    // line.
    registry.add(std::move(tuningSetup.follows(ReattachStep::TuningSetup, ReleaseStep::TuningSetup)));
    R onConnect = R::of("frmOnConnect", "", true, [] { return new frmOnConnect; });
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
}

} // namespace halvane
