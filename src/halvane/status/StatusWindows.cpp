#include "halvane/status/StatusWindows.h"

#include "halvane/status/frmHVMonitor.h"
#include "halvane/status/frmShutdowns.h"
#include "halvane/status/frmSoftInputs.h"
#include "halvane/status/frmStatusLegend.h"
#include "halvane/status/frmTdvScopeLegend.h"

namespace halvane {

void registerStatusWindows(ToolWindowRegistry& registry) {
    registry.add(QStringLiteral("frmStatusLegend"), [] { return new frmStatusLegend; });
    registry.add(QStringLiteral("frmSoftInputs"), [] { return new frmSoftInputs; });
    registry.add(QStringLiteral("frmTdvScopeLegend"), [] { return new frmTdvScopeLegend; });
    registry.add(QStringLiteral("frmHVMonitor"), [] { return new frmHVMonitor; });
    registry.add(QStringLiteral("frmShutdowns"), [] { return new frmShutdowns; });
}

} // namespace halvane
