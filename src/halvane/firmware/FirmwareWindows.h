#pragma once
// Registers the firmware update window with the program's tool-window registry.

#include "halvane/main/ToolWindowRegistry.h"

namespace halvane {

void registerFirmwareWindows(ToolWindowRegistry& registry);

} // namespace halvane
