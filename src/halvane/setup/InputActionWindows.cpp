/*
 * Registers the input definitions dialog and the limit switch, node stop and torque limit dialogs
 * it opens by event. The events refer to their targets by window name, so those strings must match
 * the names used in the registrations. Each registration is filled in completely and then moved
 * into the registry, after which the local variable must not be used.
 */
#include "halvane/setup/InputActionWindows.h"

#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/setup/DialogArguments.h"
#include "halvane/setup/frmInputSetup.h"
#include "halvane/setup/frmLimitSwitchSetup.h"
#include "halvane/setup/frmNodeStopSetup.h"
#include "halvane/setup/frmTrqLimitSetup.h"

namespace halvane {

void registerInputActionWindows(ToolWindowRegistry& registry) {
    using R = WindowRegistration;
    using uitools::ToolWindow;
    R input = R::of("frmInputSetup", "mnuInputDefinitions", true, [] { return new frmInputSetup; });
    input.kept = true;
    input.events = {
        WindowEvent::opens("ShowLimSwitchSetup", &frmInputSetup::ShowLimSwitchSetup, "frmLimitSwitchSetup",
                           0),
        WindowEvent::opens("ShowNodeStopSetup", &frmInputSetup::ShowNodeStopSetup, "frmNodeStopSetup", 0),
        WindowEvent::opens("ShowTorqueLimSetup", &frmInputSetup::ShowTorqueLimSetup, "frmTrqLimitSetup", 1),
    };
    // The steps are added one by one here, as the release needs a function of its own where
    // follows() takes just a step.
    input.onReattach.push_back(NodeStep::at(ReattachStep::InputSetup));
    // The release lets go of the kept dialog too: it is made anew when it is shown again.
    input.onRelease.push_back(NodeStep::wholeStep(ReleaseStep::InputSetup, [](WindowContext& c) {
        // Nothing is released when no dialog is kept.
        if (ToolWindow* w = c.takeKept(QStringLiteral("frmInputSetup"))) w->ReleaseControl();
    }));
    registry.add(std::move(input));

    R limits = R::of("frmLimitSwitchSetup", "", true, [] { return new frmLimitSwitchSetup; });
    limits.kept = true;
    registry.add(std::move(limits.follows(ReattachStep::LimitSwitchSetup, ReleaseStep::LimitSwitchSetup)));

    R nodeStop = R::of("frmNodeStopSetup", "", true, [] { return new frmNodeStopSetup; });
    nodeStop.kept = true;
    nodeStop.events = {WindowEvent::opens("ShowRampDecelSetup", &frmNodeStopSetup::ShowRampDecelSetup,
                                          "frmEstopDecelSetup", 1)};
    registry.add(std::move(nodeStop.follows(ReattachStep::NodeStopSetup, ReleaseStep::NodeStopSetup)));

    R torque = R::of("frmTrqLimitSetup", "mnuTrqLimit", true, [] { return new frmTrqLimitSetup; });
    // Opened by another dialog it shows only its short form.
    torque.after = [](ToolWindow& w, WindowContext&, int caller) {
        // Caller 0 gives the full form, any other value the short one. The window must therefore
        // implement ShortFormDialog.
        windowAs<ShortFormDialog>(w, "ShortForm").setShortForm(caller != 0);
    };
    registry.add(std::move(torque.follows(ReattachStep::TrqLimitSetup, ReleaseStep::TrqLimitSetup)));
}

} // namespace halvane
