/*
 * Fills a ToolWindowRegistry with the scope panel, the motor panel, the tuner and the subsystems'
 * windows, and returns it by value. Main's one-argument form passes the result to the other form,
 * which moves it into the main window.
 */
#include "halvane/ProductionRegistry.h"

#include "halvane/expert/ExpertWindows.h"
#include "halvane/firmware/FirmwareWindows.h"
#include "halvane/phases/TuningPhases.h"
#include "halvane/setup/HomingWindows.h"
#include "halvane/setup/InputActionWindows.h"
#include "halvane/setup/SetupWindows.h"
#include "halvane/status/StatusWindows.h"
#include "halvane/tuner/toolAutoTune.h"
#include "halvane/tuning/calibration/CalibrationWindows.h"
#include "halvane/tuning/monitor/MonitorWindows.h"
#include "halvane/tuning/windows/TuningWindows.h"
#include "halvane/tuning/wizard/WizardWindows.h"
#include "panels/motor/DalZorbCtl.h"
#include "panels/scope/ScopeFormOwz.h"

namespace halvane {

ToolWindowRegistry productionRegistry() {
    ToolWindowRegistry r;
    r.setScopePanel(&panels::ScopeFormOwz::create);
    r.setMotorPanel([](QWidget* parent) -> panels::MotorPanel* { return new panels::DalZorbCtl(parent); });
    // A function is registered, so tuningPhases() is called and a tuner made only when it is
    // invoked. journals goes in by reference; Main keeps its journals until Shutdown, after the
    // main window has gone.
    r.setTuner([](QObject* parent, MotorJournals& journals) -> AutoTuner* {
        return new toolAutoTune(tuningPhases(), journals, parent);
    });
    registerTuningWindows(r);
    registerWizardWindows(r);
    registerCalibrationWindows(r);
    registerMonitorWindows(r);
    registerSetupWindows(r);
    registerHomingWindows(r);
    registerExpertWindows(r);
    registerFirmwareWindows(r);
    registerInputActionWindows(r);
    registerStatusWindows(r);
    return r;
}

} // namespace halvane
