#pragma once
// The expert tools' windows, registered with the main window's tool-window registry.

#include "halvane/main/ToolWindowRegistry.h"

namespace halvane {

void registerExpertWindows(ToolWindowRegistry& registry);

} // namespace halvane
