#pragma once
// Registers the calibration windows (accuracy enhancement, RO setup) with the
// program's window registry.

#include "halvane/main/ToolWindowRegistry.h"

namespace halvane {

void registerCalibrationWindows(ToolWindowRegistry& registry);

} // namespace halvane
