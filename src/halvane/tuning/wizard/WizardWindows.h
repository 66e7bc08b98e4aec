#pragma once
// Registers the tuning wizard with the program's tool-window registry.

#include "halvane/main/ToolWindowRegistry.h"

namespace halvane {

void registerWizardWindows(ToolWindowRegistry& registry);

} // namespace halvane
