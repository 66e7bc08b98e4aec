#pragma once
// The rules the tuning wizard's 100 ms supervision applies, without a window:
// the set-area bar (a compressed scale of the stroke shown: 45 degrees, 4 and 50
// revolutions), whether the alert register holds a shutdown, the ceiling of a
// powered push, and which buttons of the run and disable pages are usable.

#include <QtCore/QByteArray>
#include <QtGui/QColor>
#include <optional>

namespace halvane::WizardSupervision {

/// The bar of steps 11 and 12 for a stroke (counts) of a motor with countsPerRev.
struct SetAreaBar {
    int value = 0; ///< 0 to 100
    QColor colour; ///< red up to 45 degrees, yellow above, green above 4 revolutions
};
SetAreaBar setAreaBar(double stroke, double countsPerRev);
/// The smallest stroke that lets the user go on: more than 45 shaft degrees.
bool strokeLargeEnough(double stroke, double countsPerRev);

/// Which input-power exceptions count as a shutdown (the fields of parameter 462).
struct PowerExceptionTypes {
    bool acPowerLost = false;
    bool acWiringError = false;
    bool busBelowOperatingVoltage = false;
};
/// True when the alert register's bytes hold a shutdown: any set byte, except that
/// in byte 6 only "AC Power Lost" (16) and "AC Wiring Error" (32) and in byte 11 only
/// "Bus Below Operating Voltage" (1) count, each only where types marks it.
bool isAlertShutdown(const QByteArray& alertBytes, const std::optional<PowerExceptionTypes>& types);

/// The largest magnitude of the Volts-Q command of a powered push: 150 % of the
/// continuous current's voltage over the winding against the nominal bus voltage,
/// at most 100. Throws std::domain_error when the nominal bus voltage is not above 0.
double rampCeiling(double continuousCurrent, double windingOhms, double busNominal);

/// The buttons of step 13 ("Disable Brixel").
struct DisableButtons {
    bool minus = false, plus = false, minus5 = false, plus5 = false, disable = false, next = false;
};
/// enabled: the motor's enable request; the 5x buttons need velMax >= 5 x jogSpeed.
DisableButtons disableButtons(bool enabled, bool negAllowed, bool posAllowed, double velMax, double jogSpeed);

/// The buttons of step 6 ("Auto-Tune").
struct RunButtons {
    bool next = false, back = false, eStop = false, pause = false;
};
/// startEnabled: Run is usable (before a run, paused, ended); paused: a run is paused (it holds
/// the motor enabled, so the red ESC stays usable).
RunButtons runButtons(bool startEnabled, bool tuneComplete, bool eStopped, bool paused);

} // namespace halvane::WizardSupervision
