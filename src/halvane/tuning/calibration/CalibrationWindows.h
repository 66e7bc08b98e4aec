#pragma once
// Registers the two calibration windows with the program's tool-window registry.

#include "halvane/main/ToolWindowRegistry.h"

namespace halvane {

void registerCalibrationWindows(ToolWindowRegistry& registry);

} // namespace halvane
