/*
 * Converts the plant's constants into the units the servo law uses and builds the presets. The
 * resonance is not stored: it follows from the coupling stiffness and both inertias, and
 * setResonanceHz() is the inverse of resonanceHz().
 */
#include "netlib/sim/motor/MotorPlant.h"

#include <cctype>
#include <cmath>
#include <numbers>

namespace netlib::sim {

double MotorPlant::torqueConstant() const {
    // V per 1000 rpm -> V s / rad; for a matched motor Kt [N m / A] equals Ke [V s / rad].
    return keVPerKrpm / (1000.0 * 2.0 * std::numbers::pi / 60.0);
}

double MotorPlant::countsPerRad() const {
    return countsPerRev / (2.0 * std::numbers::pi);
}

double MotorPlant::resonanceHz() const {
    if (couplingStiffness <= 0) return 0;
    const double w2 = couplingStiffness * (1.0 / motorInertia + 1.0 / loadInertia);
    return std::sqrt(w2) / (2.0 * std::numbers::pi);
}

void MotorPlant::setResonanceHz(double hz) {
    if (hz <= 0) {
        couplingStiffness = 0;
        return;
    }
    const double w = 2.0 * std::numbers::pi * hz;
    // Uses the inertias as they are now, so set those first; changing one later moves the
    // resonance. With the default inertias, 250 Hz needs about 59 N m / rad.
    couplingStiffness = w * w / (1.0 / motorInertia + 1.0 / loadInertia);
}

MotorPlant MotorPlant::scenarioA() {
    return MotorPlant{};
}

MotorPlant MotorPlant::scenarioB() {
    MotorPlant p;
    p.setResonanceHz(250);
    return p;
}

MotorPlant MotorPlant::scenarioC() {
    MotorPlant p;
    p.setResonanceHz(700);
    p.couplingDampingRatio = 0.012;
    return p;
}

MotorPlant MotorPlant::scenarioD() {
    MotorPlant p;
    p.setResonanceHz(300);
    p.stiffnessVariation = 0.8;
    return p;
}

MotorPlant MotorPlant::scenario(char letter) {
    // The cast matters because toupper() is undefined for a negative char.
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'B':
        return scenarioB();
    case 'C':
        return scenarioC();
    case 'D':
        return scenarioD();
    default:
        return scenarioA();
    }
}

} // namespace netlib::sim
