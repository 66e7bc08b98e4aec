#pragma once
// The setup dialogs of this folder, registered with the main window's
// tool-window registry under their type names.

#include "halvane/main/ToolWindowRegistry.h"

namespace halvane {

void registerSetupWindows(ToolWindowRegistry& registry);

} // namespace halvane
