#include "halvane/setup/HomingWindows.h"

#include "halvane/setup/frmHomingAction.h"
#include "halvane/setup/frmHomingSetup.h"
#include "halvane/setup/frmOpMode.h"

namespace halvane {

void registerHomingWindows(ToolWindowRegistry& registry) {
    registry.add(QStringLiteral("frmHomingAction"), [] { return new frmHomingAction; });
    registry.add(QStringLiteral("frmHomingSetup"), [] { return new frmHomingSetup; });
    registry.add(QStringLiteral("frmOpMode"), [] { return new frmOpMode; });
}

} // namespace halvane
