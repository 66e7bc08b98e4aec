#include "halvane/tuning/TuningWindows.h"

#include "halvane/tuning/frmAccEnhMonitor.h"
#include "halvane/tuning/frmAutoTuneMonitor.h"
#include "halvane/tuning/frmROSetup.h"
#include "halvane/tuning/frmTuningSetup.h"

namespace halvane {

void registerTuningWindows(ToolWindowRegistry& registry) {
    registry.add(QStringLiteral("frmTuningSetup"), [] { return new frmTuningSetup; });
    registry.add(QStringLiteral("frmAccEnhMonitor"), [] { return new frmAccEnhMonitor; });
    registry.add(QStringLiteral("frmROSetup"), [] { return new frmROSetup; });
    registry.add(QStringLiteral("frmAutoTuneMonitor"), [] { return new frmAutoTuneMonitor; });
}

} // namespace halvane
