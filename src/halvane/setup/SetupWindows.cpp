/*
 * Hands the main window's registry one entry for each setup dialog: a type name, a menu entry name
 * and a function that makes a new dialog when called. Entries that take part in reattaching or
 * releasing a node name their step through follows. Two entries carry a hook as well: the blower
 * entry decides whether its window may open, and the deceleration entry passes its caller on to
 * the window.
 */
#include "halvane/setup/SetupWindows.h"

#include "halvane/setup/DialogArguments.h"
#include "halvane/setup/frmBlowerSetup.h"
#include "halvane/setup/frmEstopDecelSetup.h"
#include "halvane/setup/frmFiltering.h"
#include "halvane/setup/frmMoveDoneSetup.h"
#include "halvane/setup/frmOnDisableSetup.h"
#include "halvane/setup/frmRegenSetup.h"
#include "halvane/setup/frmSoftLimSetup.h"
#include "halvane/setup/frmTrackingLimitSetup.h"
#include "netlib/api/DriveInfoObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

namespace halvane {

void registerSetupWindows(ToolWindowRegistry& registry) {
    using R = WindowRegistration;
    registry.add(
        R::of("frmTrackingLimitSetup", "mnuTrackErr", true, [] { return new frmTrackingLimitSetup; }));
    registry.add(R::of("frmMoveDoneSetup", "mnuSetupMvDnItem", true, [] { return new frmMoveDoneSetup; }));
    R softLim = R::of("frmSoftLimSetup", "mnuSoftLimSetup", true, [] { return new frmSoftLimSetup; });
    softLim.kept = true;
    // The entry is moved into the registry here, so its settings have to be made before this line;
    // the same holds for the other named entries below.
    registry.add(std::move(softLim.follows(ReattachStep::SoftLimSetup, ReleaseStep::None)));
    registry.add(R::of("frmFiltering", "mnuFiltering", true, [] { return new frmFiltering; })
                     .follows(ReattachStep::Filtering, ReleaseStep::Filtering));
    registry.add(R::of("frmRegenSetup", "mnuRegenSetup", true, [] { return new frmRegenSetup; })
                     .follows(ReattachStep::RegenSetup, ReleaseStep::RegenSetup));
    R onDisable = R::of("frmOnDisableSetup", "mnuOnDisable", true, [] { return new frmOnDisableSetup; });
    onDisable.kept = true;
    registry.add(std::move(onDisable));
    R blower = R::of("frmBlowerSetup", "mnuBlowerSetup", true, [] { return new frmBlowerSetup; });
    // The blower kit needs a node whose drive has the power options.
    blower.mayOpen = [](WindowContext& c) {
        netlib::PhysDriveObj* node = c.currentNode();
        if (!c.network() || !node) return false;
        // Starts as false, so a failed read or a null drive info refuses the window instead of
        // raising an error from the menu.
        bool powerOptions = false;
        netlib::skipFailure([&] {
            netlib::DriveInfoObj* info = node->DriveInfo();
            powerOptions = info && info->HasPowerOptions() == 1;
        });
        return powerOptions;
    };
    registry.add(std::move(blower));
    R decel = R::of("frmEstopDecelSetup", "mnuEstopDecel", true, [] { return new frmEstopDecelSetup; });
    // The dialog that asked for it is its Caller (0 its menu entry).
    decel.before = [](uitools::ToolWindow& w, WindowContext&, int caller) {
        // The dialog's AttachControl reads the caller while it builds its text, and caller 1 marks
        // the fourth stop as set up whatever the node holds. The value must therefore be in place
        // before a node is attached.
        windowAs<CalledDialog>(w, "Caller").setCaller(caller);
    };
    registry.add(std::move(decel.follows(ReattachStep::EstopDecelSetup, ReleaseStep::EstopDecelSetup)));
}

} // namespace halvane
