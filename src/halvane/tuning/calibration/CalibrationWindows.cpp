#include "halvane/tuning/calibration/CalibrationWindows.h"

#include "halvane/tuning/calibration/frmAccEnhMonitor.h"
#include "halvane/tuning/calibration/frmROSetup.h"

namespace halvane {

void registerCalibrationWindows(ToolWindowRegistry& registry) {
    using R = WindowRegistration;
    // The calibrations write their test values through the program's journals of the motors: the
    // shell hands them to every window that takes them (JournalWindow) when it makes it.
    R accEnh = R::anyNetwork("frmAccEnhMonitor", "mnuAccEnh", false, [] { return new frmAccEnhMonitor; });
    registry.add(std::move(accEnh.follows(ReattachStep::AccEnhMonitor, ReleaseStep::AccEnhMonitor)));
    registry.add(R::anyNetwork("frmROSetup", "mnuROSetup", false, [] { return new frmROSetup; }));
}

} // namespace halvane
