#pragma once
// Registers the small tuning windows (tuning setup, fine tuning, motor identity) and the
// prompts of a node's connect with the program's tool-window registry.

#include "halvane/main/ToolWindowRegistry.h"

namespace halvane {

void registerTuningWindows(ToolWindowRegistry& registry);

} // namespace halvane
