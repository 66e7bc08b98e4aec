#pragma once
// Registers the tuning windows with the program's tool-window registry.

#include "halvane/main/ToolWindowRegistry.h"

namespace halvane {

void registerTuningWindows(ToolWindowRegistry& registry);

} // namespace halvane
