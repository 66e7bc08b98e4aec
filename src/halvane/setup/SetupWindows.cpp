#include "halvane/setup/SetupWindows.h"

#include "halvane/setup/frmBlowerSetup.h"
#include "halvane/setup/frmEstopDecelSetup.h"
#include "halvane/setup/frmFiltering.h"
#include "halvane/setup/frmMoveDoneSetup.h"
#include "halvane/setup/frmOnDisableSetup.h"
#include "halvane/setup/frmRegenSetup.h"
#include "halvane/setup/frmSoftLimSetup.h"
#include "halvane/setup/frmTrackingLimitSetup.h"

namespace halvane {

void registerSetupWindows(ToolWindowRegistry& registry) {
    registry.add(QStringLiteral("frmTrackingLimitSetup"), [] { return new frmTrackingLimitSetup; });
    registry.add(QStringLiteral("frmMoveDoneSetup"), [] { return new frmMoveDoneSetup; });
    registry.add(QStringLiteral("frmSoftLimSetup"), [] { return new frmSoftLimSetup; });
    registry.add(QStringLiteral("frmFiltering"), [] { return new frmFiltering; });
    registry.add(QStringLiteral("frmRegenSetup"), [] { return new frmRegenSetup; });
    registry.add(QStringLiteral("frmOnDisableSetup"), [] { return new frmOnDisableSetup; });
    registry.add(QStringLiteral("frmBlowerSetup"), [] { return new frmBlowerSetup; });
    registry.add(QStringLiteral("frmEstopDecelSetup"), [] { return new frmEstopDecelSetup; });
}

} // namespace halvane
