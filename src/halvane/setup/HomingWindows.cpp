/*
 * Describes three homing and operating mode windows to the registry, each with its menu entry, a
 * factory and the reattach and release steps it follows. The action panel also carries a condition
 * for opening and an event that opens the setup dialog.
 */
#include "halvane/setup/HomingWindows.h"

#include "halvane/main/MainSession.h"
#include "halvane/setup/frmHomingAction.h"
#include "halvane/setup/frmHomingSetup.h"
#include "halvane/setup/frmOpMode.h"
#include "netlib/api/PhysDriveObj.h"

namespace halvane {

void registerHomingWindows(ToolWindowRegistry& registry) {
    using R = WindowRegistration;
    R actions = R::of("frmHomingAction", "mnuHomingActions", false, [] { return new frmHomingAction; });
    actions.kept = true;
    // The homing control panel: the supported motor, at access level 2.
    actions.mayOpen = [](WindowContext& c) {
        netlib::PhysDriveObj* node = c.currentNode();
        // The null test comes first, so without a current node the panel does not open and the
        // type is not asked for.
        return node && node->typeName() == QLatin1String("nodeZORBMotor") && c.session().level2();
    };
    actions.events = {
        WindowEvent::opens("ShowHomingSetup", &frmHomingAction::ShowHomingSetup, "frmHomingSetup", 0)};
    registry.add(std::move(actions.follows(ReattachStep::HomingAction, ReleaseStep::None)));
    registry.add(R::of("frmHomingSetup", "mnuHomingSetup", true, [] { return new frmHomingSetup; })
                     .follows(ReattachStep::HomingSetup, ReleaseStep::HomingSetup));
    registry.add(R::of("frmOpMode", "mnuOpMode", true, [] { return new frmOpMode; })
                     .follows(ReattachStep::OpMode, ReleaseStep::OpMode));
}

} // namespace halvane
