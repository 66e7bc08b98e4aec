#pragma once
// The rules of the operating mode dialog that need no window and no node: which
// option a node's mode selects, what an option writes, and the speed warning of a
// pulse input resolution.

#include <QtCore/QString>
#include <cstdint>
#include <optional>

namespace halvane::opmode {

/// The mode options of the dialog.
enum Option { SoftwareCommand = 0, StepAndDirection = 1, Quadrature = 2 };

/// Operational mode values.
constexpr int kModeSoftware = 20;
constexpr int kModeStepDir = 11;
constexpr int kModeQuadrature = 13;

/// The option a node opens with: 11 step and direction (quadrature when the node's step
/// format says so), 13 quadrature, anything else software command.
Option optionOfMode(std::int64_t operationalMode, bool stepFormatIsQuadrature);
/// A pulse mode (11 or 13).
bool isPulseMode(std::int64_t operationalMode);

/// What choosing an option writes into the working copies.
struct ModeWrite {
    int operationalMode = kModeSoftware;
    std::optional<int> stepFormat; ///< "Step Position Format", only on nodes that have it
};
ModeWrite modeWriteOf(Option option, bool hasStepFormat);

/// The speed limit below which the warning shows, by the drive's model class.
int speedLimitOfModelClass(int modelClass);

/// The speed warning of a pulse resolution.
struct SpeedWarning {
    bool applies = false;
    std::int64_t maxRpm = 0;
    QString text; ///< empty when it does not apply
};
/// f is the pulse input frequency in hertz, resolution the pulses (or quadrature counts) per
/// revolution. A resolution of 0 (or not a number) gives no maximum and no warning.
SpeedWarning speedWarning(Option option, double resolution, double frequencyHz, int modelClass);

/// A number in its plain text form ("8000", "50", "0.5").
QString numberText(double v);

} // namespace halvane::opmode
