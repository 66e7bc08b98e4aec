#include "halvane/tuning/calibration/CalibrationWindows.h"

#include "halvane/tuner/AutoTuner.h"
#include "halvane/tuner/TunerWindow.h"
#include "halvane/tuning/calibration/frmAccEnhMonitor.h"
#include "halvane/tuning/calibration/frmROSetup.h"

namespace halvane {

void registerCalibrationWindows(ToolWindowRegistry& registry) {
    using R = WindowRegistration;
    using uitools::ToolWindow;
    // The calibrations write their test values through the program's journals of the motors.
    const auto handTheJournals = [](ToolWindow& w, WindowContext& c, int) {
        if (auto* j = dynamic_cast<JournalWindow*>(&w)) j->setJournals(&c.tuner().journals());
    };
    R accEnh = R::anyNetwork("frmAccEnhMonitor", "mnuAccEnh", false, [] { return new frmAccEnhMonitor; });
    accEnh.before = handTheJournals;
    registry.add(std::move(accEnh.follows(ReattachStep::AccEnhMonitor, ReleaseStep::AccEnhMonitor)));
    R ro = R::anyNetwork("frmROSetup", "mnuROSetup", false, [] { return new frmROSetup; });
    ro.before = handTheJournals;
    registry.add(std::move(ro));
}

} // namespace halvane
