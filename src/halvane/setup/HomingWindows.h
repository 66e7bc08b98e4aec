#pragma once
// Registers the homing windows and the operating mode dialog with the program's
// window registry.

#include "halvane/main/ToolWindowRegistry.h"

namespace halvane {

void registerHomingWindows(ToolWindowRegistry& registry);

} // namespace halvane
