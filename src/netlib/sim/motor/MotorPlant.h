#pragma once
// The physical constants of one simulated motor and its load: a scenario
// chooses one of the presets or fills its own. Everything the servo engine
// needs to know about the hardware is here, so a test can state the ideal
// gains of a preset analytically (see MODEL.md).

#include <cstdint>
#include <limits>

namespace netlib::sim {

struct MotorPlant {
    // Encoder and electrical data
    int countsPerRev = 8000;     ///< reported position counts per revolution
    int encoderSubdivision = 256; ///< internal interpolation of the encoder (counts / subdivision)
    int poles = 8;               ///< magnetic poles (4 electrical cycles per revolution)
    double resistanceOhm = 1.2;  ///< winding resistance
    double inductanceH = 0.002;  ///< winding inductance
    double keVPerKrpm = 8.0;     ///< back-EMF constant; the torque constant follows from it
    double peakCurrentA = 10.0;  ///< current at 100 % torque
    double contCurrentA = 3.0;   ///< continuous current (100 % RMS level)
    double busVoltageV = 48.0;   ///< bus voltage
    double busNoiseV = 0.15;     ///< standard deviation of the bus samples (P74 reports them filtered)
    /// The drive's first-order low-pass on the torque command before the current loop (Hz, 0 = none).
    double torqueFilterHz = 800;

    // Mechanics
    double motorInertia = 4e-5;     ///< kg m^2
    double loadInertia = 6e-5;      ///< kg m^2 (rigidly coupled unless couplingStiffness > 0)
    double viscousFriction = 1e-4;  ///< N m s / rad
    double coulombFriction = 0.015; ///< N m, while sliding
    double staticFriction = 0.018;  ///< N m, breakaway torque at rest (1.2 x the sliding friction)
    double loadTorque = 0.03;       ///< constant load torque, N m (positive pulls towards negative positions)

    // Two-mass resonance (couplingStiffness 0 = rigid)
    double couplingStiffness = 0; ///< N m / rad
    double couplingDampingRatio = 0.02;
    double stiffnessVariation = 0;  ///< relative change of the stiffness over the position (0 = constant)
    double stiffnessPeriodRevs = 4; ///< period of that change in revolutions

    // Hard stops (infinity = none), limit and home sensors in reported counts
    double hardStopPos = std::numeric_limits<double>::infinity();
    double hardStopNeg = -std::numeric_limits<double>::infinity();
    double hardStopStiffness = 40.0; ///< N m / rad
    int homeSensorLine = 0;          ///< 0 none, 1 input A, 2 input B
    double homeSensorFrom = 20000;   ///< the sensor is on between these positions
    double homeSensorTo = std::numeric_limits<double>::infinity();
    int posLimitLine = 0; ///< line of the positive limit sensor (0 none, 1 A, 2 B)
    double posLimitAt = std::numeric_limits<double>::infinity();
    int negLimitLine = 0; ///< line of the negative limit sensor
    double negLimitAt = -std::numeric_limits<double>::infinity();

    // Calibration signals
    double commutationOffsetDeg = 37; ///< true rotor offset (electrical degrees)
    double hallMisalignDeg = 6;       ///< error of the commutation sensor edge
    double runoutAmplitude = 8;       ///< true runout at twice the rotation frequency (counts)
    double runoutPhaseRad = 1.1;

    // Noise and thermal data
    double currentNoise = 0.002;   ///< standard deviation of the measured current, fraction of peak
    double torqueNoise = 0.001;    ///< random torque disturbance, fraction of peak torque
    double thermalTauS = 3.0;      ///< time constant of the RMS level
    double thermalSlowTauS = 30.0; ///< time constant of the slow RMS level
    double ambientC = 35.0;
    std::uint64_t noiseSeed = 12345;

    /// Torque constant in N m / A (equal to the back-EMF constant in SI units).
    double torqueConstant() const;
    double peakTorque() const { return torqueConstant() * peakCurrentA; }
    double totalInertia() const { return motorInertia + loadInertia; }
    /// Counts per radian of the reported position.
    double countsPerRad() const;
    /// Resonance frequency of the two-mass system in Hz (0 when rigid), at the nominal stiffness.
    double resonanceHz() const;
    /// Sets the coupling stiffness for a resonance at hz (0 makes the coupling rigid).
    void setResonanceHz(double hz);

    /// Presets: A no resonance (default), B about 250 Hz, C about 700 Hz, D stiffness varying with position.
    static MotorPlant scenarioA();
    static MotorPlant scenarioB();
    static MotorPlant scenarioC();
    static MotorPlant scenarioD();
    /// Preset by letter ("A" to "D", case-insensitive); A for anything else.
    static MotorPlant scenario(char letter);
};

} // namespace netlib::sim
