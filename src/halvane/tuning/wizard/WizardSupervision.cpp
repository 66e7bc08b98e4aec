/*
 * Computes the wizard's display and control rules from plain numbers, bytes and flags. Nothing
 * here keeps state or touches the motor, so a result depends on the arguments alone.
 * WizardSupervisor reads the node on its tick, passes the values in and copies the bar and button
 * results to the screen.
 */
#include "halvane/tuning/wizard/WizardSupervision.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace halvane::WizardSupervision {

namespace {

/// The bar's compression: x / (x + 100)^0.8 of degrees.
double compressed(double degrees) {
    return degrees / std::pow(degrees + 100.0, 0.8);
}

} // namespace

bool strokeLargeEnough(double stroke, double countsPerRev) {
    return std::fabs(stroke) > countsPerRev / 8.0;
}

SetAreaBar setAreaBar(double stroke, double countsPerRev) {
    SetAreaBar bar;
    if (countsPerRev <= 0) return bar;
    if (stroke > 0) {
        const double full = 50.0 * 360.0;
        const double shown = stroke * 360.0 / countsPerRev;
        // Travel of 50 revolutions or more fills the bar. The compression keeps short strokes
        // visible: 45 degrees gives about 12 and 4 revolutions about 57, where a linear scale
        // would show 0 and 8.
        bar.value =
            static_cast<int>(std::lround(100.0 * std::min(1.0, compressed(shown) / compressed(full))));
    }
    if (stroke > countsPerRev * 4.0)
        bar.colour = QColor(0, 255, 0);
    else if (stroke > countsPerRev / 8.0)
        bar.colour = QColor(255, 255, 0);
    else
        bar.colour = QColor(255, 0, 0);
    return bar;
}

bool isAlertShutdown(const QByteArray& alertBytes, const std::optional<PowerExceptionTypes>& types) {
    for (int i = 0; i < alertBytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(alertBytes[i]);
        if (b == 0) continue;
        if (i == 6) {
            // Without types an input-power bit cannot be classed, so it is passed over and the
            // remaining bytes still decide.
            if (!types) continue;
            if ((b & 16) && types->acPowerLost) return true;
            if ((b & 32) && types->acWiringError) return true;
        } else if (i == 11) {
            if (types && (b & 1) && types->busBelowOperatingVoltage) return true;
        } else {
            return true;
        }
    }
    return false;
}

double rampCeiling(double continuousCurrent, double windingOhms, double busNominal) {
    // The negated test also refuses NaN, which a plain <= 0 would let through.
    if (!(busNominal > 0)) throw std::domain_error("the nominal bus voltage (parameter 359) is not above 0");
    // For example 2 A through 3 ohms on a 75 V bus gives 2 * 1.5 * 3 / 75 * 100 = 12 percent.
    return std::min(100.0, continuousCurrent * 1.5 * windingOhms / busNominal * 100.0);
}

DisableButtons disableButtons(bool enabled, bool negAllowed, bool posAllowed, double velMax,
                              double jogSpeed) {
    DisableButtons b;
    const bool fast = velMax >= 5.0 * jogSpeed;
    b.next = !enabled;
    b.minus = enabled && negAllowed;
    b.plus = enabled && posAllowed;
    b.minus5 = enabled && fast && negAllowed;
    b.plus5 = enabled && fast && posAllowed;
    b.disable = enabled;
    return b;
}

RunButtons runButtons(bool startEnabled, bool tuneComplete, bool eStopped, bool paused) {
    RunButtons b;
    b.next = tuneComplete || eStopped;
    b.back = !eStopped;
    // Pause is the counterpart of Run: while a run is paused startEnabled is true, so Pause is
    // off.
    b.pause = !startEnabled && !eStopped;
    // Whenever a run holds the motor, running or paused, the on-screen stop is live.
    b.eStop = (!startEnabled || paused) && !eStopped;
    return b;
}

} // namespace halvane::WizardSupervision
