#pragma once
// The gain scalings of the simulated servo law (MODEL.md, "Servo law") and the
// feed-forwards they make ideal for a plant. The products that the tuner's
// feed-forward measurements rest on: kPosScale x kFeedForwardScale = 2^24 and
// kPosScale x kVelTrimScale = 2^18.

#include "netlib/sim/motor/MotorPlant.h"

#include <cmath>

namespace netlib::sim::servo {

inline constexpr double kPosScale = 1048576.0;    ///< 2^20: position and integral gains -> counts/sample
inline constexpr double kTorqueScale = 49152.0;   ///< 3 x 2^14: velocity gain and feed-forwards -> torque
inline constexpr double kFeedForwardScale = 16.0; ///< acceleration and jerk feed-forward multiplier
inline constexpr double kVelTrimScale = 0.25;     ///< Kfv, the viscous-friction trim of the velocity feed
inline constexpr double kKnvScale = 4.0;          ///< Knv's pull on the integrator per count/sample of velocity error

/// Plant acceleration per unit torque command, counts per sample^2.
inline double plantGain(const MotorPlant& plant, double servoRateHz) {
    const double T = 1.0 / servoRateHz;
    return plant.peakTorque() / plant.totalInertia() * plant.countsPerRad() * T * T;
}

/// Kfa under which the load's inertia follows an acceleration without tracking error.
inline double idealKfa(const MotorPlant& plant, double servoRateHz) {
    return kTorqueScale / (kFeedForwardScale * plantGain(plant, servoRateHz));
}

/// Kfv under which the viscous friction of a constant velocity leaves no tracking error (the
/// commanded velocity itself reaches the velocity loop without Kfv).
inline double idealKfv(const MotorPlant& plant, double servoRateHz) {
    const double T = 1.0 / servoRateHz;
    const double viscousPerCountPerSample = plant.viscousFriction / plant.peakTorque() / plant.countsPerRad() / T;
    return kTorqueScale * viscousPerCountPerSample / kVelTrimScale;
}

/// The holding brake of a load that hangs on the shaft (its load torque above the sliding
/// friction), N m: engaged while the motor is disabled, rated at the motor's peak torque. A load
/// that does not hang has none.
inline double holdingBrakeTorque(const MotorPlant& plant) {
    return std::abs(plant.loadTorque) > plant.coulombFriction ? plant.peakTorque() : 0.0;
}

} // namespace netlib::sim::servo
