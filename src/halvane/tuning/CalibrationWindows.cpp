/*
 * Adds two factories to the registry under their window names; a window is made only when its
 * factory is called.
 */
#include "halvane/tuning/CalibrationWindows.h"

#include "halvane/tuning/frmAccEnhMonitor.h"
#include "halvane/tuning/frmROSetup.h"

namespace halvane {

void registerCalibrationWindows(ToolWindowRegistry& registry) {
    registry.add(QStringLiteral("frmAccEnhMonitor"), [] { return new frmAccEnhMonitor; });
    registry.add(QStringLiteral("frmROSetup"), [] { return new frmROSetup; });
}

} // namespace halvane
