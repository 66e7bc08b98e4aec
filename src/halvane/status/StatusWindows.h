#pragma once
// Registers the status windows (the two legends, the soft inputs, the input power and the
// shutdowns) with the program's window registry.

#include "halvane/main/ToolWindowRegistry.h"

namespace halvane {

void registerStatusWindows(ToolWindowRegistry& registry);

} // namespace halvane
