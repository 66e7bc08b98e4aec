#pragma once
// The composition root: the windows, panels and objects this program has,
// each subsystem registering its own. The program's start-up gives it to the
// main window; nothing below this folder's top level includes it.

#include "halvane/main/ToolWindowRegistry.h"

namespace halvane {

/// The registry of everything this program has.
ToolWindowRegistry productionRegistry();

} // namespace halvane
