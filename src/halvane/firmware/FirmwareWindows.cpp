#include "halvane/firmware/FirmwareWindows.h"

#include "halvane/firmware/frmFlashUpdate.h"

namespace halvane {

void registerFirmwareWindows(ToolWindowRegistry& registry) {
    // Opened by the motor commands' firmware update (the entry is named for its availability);
    // the shell keeps it while it writes, and tells whom it concerns when the writing starts.
    WindowRegistration r =
        WindowRegistration::of("frmFlashUpdate", "FWupdateItem", true, [] { return new frmFlashUpdate(); });
    r.kept = true;
    r.role = ShellRole::FirmwareUpdate;
    r.networkTest = false;
    r.ignoreErrors = false;
    r.events = {WindowEvent::of("FlashingStarted", &frmFlashUpdate::FlashingStarted,
                                [](WindowContext& c) { c.flashingStarted(); })};
    registry.add(std::move(r));
}

} // namespace halvane
