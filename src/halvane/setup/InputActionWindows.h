#pragma once
// Registers the input actions dialog and the dialogs it opens.

namespace halvane {

class ToolWindowRegistry;

void registerInputActionWindows(ToolWindowRegistry& registry);

} // namespace halvane
