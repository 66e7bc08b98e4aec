#include "halvane/tuning/TuningWindows.h"

#include "halvane/tuning/frmAccEnhMonitor.h"
#include "halvane/tuning/frmAutoTuneMonitor.h"
#include "halvane/tuning/frmAutotuneWizard.h"
#include "halvane/tuning/frmFineTuning.h"
#include "halvane/tuning/frmMotorID.h"
#include "halvane/tuning/frmOnConnect.h"
#include "halvane/tuning/frmOptOrLoad.h"
#include "halvane/tuning/frmROSetup.h"
#include "halvane/tuning/frmTuningSetup.h"

namespace halvane {

void registerTuningWindows(ToolWindowRegistry& registry) {
    registry.add(QStringLiteral("frmTuningSetup"), [] { return new frmTuningSetup; });
    registry.add(QStringLiteral("frmAutotuneWizard"), [] { return new frmAutotuneWizard; });
    registry.add(QStringLiteral("frmOnConnect"), [] { return new frmOnConnect; });
    registry.add(QStringLiteral("frmOptOrLoad"), [] { return new frmOptOrLoad; });
    registry.add(QStringLiteral("frmMotorID"), [] { return new frmMotorID; });
    registry.add(QStringLiteral("frmFineTuning"), [] { return new frmFineTuning; });
    registry.add(QStringLiteral("frmAccEnhMonitor"), [] { return new frmAccEnhMonitor; });
    registry.add(QStringLiteral("frmROSetup"), [] { return new frmROSetup; });
    registry.add(QStringLiteral("frmAutoTuneMonitor"), [] { return new frmAutoTuneMonitor; });
}

} // namespace halvane
