#include "halvane/expert/ExpertWindows.h"

#include "halvane/expert/frmFancyCommand.h"
#include "halvane/expert/frmScriptTool.h"
#include "halvane/expert/frmTechSupport.h"

#include "netlib/api/NetAdapter.h"

namespace halvane {

void registerExpertWindows(ToolWindowRegistry& registry) {
    registry.add(QStringLiteral("frmScriptTool"), [] { return new frmScriptTool; });
    registry.add(QStringLiteral("frmFancyCommand"), [] { return new frmFancyCommand; });
    registry.add(QStringLiteral("frmTechSupport"), [] { return new frmTechSupport; });
}

} // namespace halvane
