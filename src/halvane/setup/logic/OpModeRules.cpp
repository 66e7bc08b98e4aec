/*
 * Maps between a node's operating mode and the dialog's options, and works out the top speed a
 * pulse input allows. The option from optionOfMode is what modeWriteOf and speedWarning take. The
 * functions keep no state, so they may be called in any order.
 */
#include "halvane/setup/logic/OpModeRules.h"

#include "common/StringTable.h"

#include <cmath>

namespace halvane::opmode {

namespace {
constexpr int kTextPulses = 18023;
constexpr int kTextQuadCounts = 18180;
} // namespace

Option optionOfMode(std::int64_t operationalMode, bool stepFormatIsQuadrature) {
    Option o = SoftwareCommand;
    if (operationalMode == kModeStepDir) o = StepAndDirection;
    if (operationalMode == kModeQuadrature) o = Quadrature;
    // The step format overrides mode 11 only for pulse modes, so mode 20 stays software command
    // whatever the format says.
    if (stepFormatIsQuadrature && isPulseMode(operationalMode)) o = Quadrature;
    return o;
}

bool isPulseMode(std::int64_t operationalMode) {
    return operationalMode == kModeStepDir || operationalMode == kModeQuadrature;
}

ModeWrite modeWriteOf(Option option, bool hasStepFormat) {
    ModeWrite w;
    switch (option) {
    case SoftwareCommand:
        w.operationalMode = kModeSoftware;
        break;
    case StepAndDirection:
        if (hasStepFormat) w.stepFormat = 0;
        w.operationalMode = kModeStepDir;
        break;
    case Quadrature:
        // With a step format, quadrature is written as mode 11 plus format 1, which optionOfMode
        // reads back as Quadrature; mode 13 serves nodes without one.
        if (hasStepFormat) {
            w.stepFormat = 1;
            w.operationalMode = kModeStepDir;
        } else {
            w.operationalMode = kModeQuadrature;
        }
        break;
    }
    return w;
}

int speedLimitOfModelClass(int modelClass) {
    if (modelClass == 0) return 4000;
    if (modelClass == 1) return 2500;
    return 0;
}

QString numberText(double v) {
    // The bound keeps infinities and values too large for the integer away from the cast.
    if (v == std::floor(v) && std::abs(v) < 1e15) return QString::number(static_cast<std::int64_t>(v));
    return QString::number(v, 'g', 15);
}

SpeedWarning speedWarning(Option option, double resolution, double frequencyHz, int modelClass) {
    SpeedWarning w;
    if (option == SoftwareCommand) return w;
    // A resolution of 0 names no speed: the pulse input cannot limit what it cannot count.
    if (!std::isfinite(resolution) || !std::isfinite(frequencyHz) || resolution == 0) return w;
    // Pulses per second become revolutions per minute: 500000 Hz at 8000 gives 3750, or 15000 for
    // quadrature, which counts four per pulse.
    const double perMinute = frequencyHz * 60 / resolution;
    const double max = option == StepAndDirection ? perMinute : 4 * perMinute;
    w.maxRpm = static_cast<std::int64_t>(std::nearbyint(max));
    // A maximum equal to the limit still warns; above it, maxRpm is returned filled in but applies
    // stays false.
    if (w.maxRpm > speedLimitOfModelClass(modelClass)) return w;
    w.applies = true;
    const QString unit = common::LoadResString(option == StepAndDirection ? kTextPulses : kTextQuadCounts).toLower();
    w.text = QStringLiteral("The selected resolution of ") + numberText(resolution) + QLatin1Char(' ') + unit +
             QStringLiteral(", along with the input frequency of ") + numberText(frequencyHz / 1000) +
             QStringLiteral("kHz, will limit the maximum speed to ") + QString::number(w.maxRpm) +
             QStringLiteral(" RPM.");
    return w;
}

} // namespace halvane::opmode
