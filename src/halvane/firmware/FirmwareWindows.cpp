#include "halvane/firmware/FirmwareWindows.h"

#include "halvane/firmware/frmFlashUpdate.h"

namespace halvane {

void registerFirmwareWindows(ToolWindowRegistry& registry) {
    registry.add(QStringLiteral("frmFlashUpdate"), [] { return new frmFlashUpdate(); });
}

} // namespace halvane
