#pragma once
// Registers the auto-tune monitor with the program's tool-window registry.

#include "halvane/main/ToolWindowRegistry.h"

namespace halvane {

void registerMonitorWindows(ToolWindowRegistry& registry);

} // namespace halvane
