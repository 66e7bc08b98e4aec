#include "halvane/tuning/wizard/WizardWindows.h"

#include "halvane/main/ShellWindows.h"
#include "halvane/tuning/wizard/frmAutotuneWizard.h"

namespace halvane {

void registerWizardWindows(ToolWindowRegistry& registry) {
    using R = WindowRegistration;
    // Opened by the node settings' command (the entry is named for its availability).
    R wizard =
        R::anyNetwork("frmAutotuneWizard", "mnuOptimizeItem", false, [] { return new frmAutotuneWizard; });
    wizard.role = ShellRole::TuningWizard;
    registry.add(std::move(wizard));
}

} // namespace halvane
