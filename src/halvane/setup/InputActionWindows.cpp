#include "halvane/setup/InputActionWindows.h"

#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/setup/frmInputSetup.h"
#include "halvane/setup/frmLimitSwitchSetup.h"
#include "halvane/setup/frmNodeStopSetup.h"
#include "halvane/setup/frmTrqLimitSetup.h"

namespace halvane {

void registerInputActionWindows(ToolWindowRegistry& registry) {
    registry.add(QStringLiteral("frmInputSetup"), [] { return new frmInputSetup; });
    registry.add(QStringLiteral("frmLimitSwitchSetup"), [] { return new frmLimitSwitchSetup; });
    registry.add(QStringLiteral("frmNodeStopSetup"), [] { return new frmNodeStopSetup; });
    registry.add(QStringLiteral("frmTrqLimitSetup"), [] { return new frmTrqLimitSetup; });
}

} // namespace halvane
