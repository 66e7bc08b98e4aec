#include "halvane/tuning/TuningWindows.h"

#include "halvane/tuning/frmAutotuneWizard.h"
#include "halvane/tuning/frmTuningSetup.h"

namespace halvane {

void registerTuningWindows(ToolWindowRegistry& registry) {
    registry.add(QStringLiteral("frmTuningSetup"), [] { return new frmTuningSetup; });
    registry.add(QStringLiteral("frmAutotuneWizard"), [] { return new frmAutotuneWizard; });
}

} // namespace halvane
