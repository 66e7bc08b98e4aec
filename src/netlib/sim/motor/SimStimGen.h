#pragma once
// The move and stimulus generator of the simulated motor. It owns no motion of
// its own: each servo sample it tells the motor what to command (a position
// step, a profiled move, a velocity, a torque square wave or a sine).
//
// Types: 0 velocity square wave, 1 velocity sine, 2 torque square wave (exactly
// +-amplitude: the second level always lasts half the period, the first level as
// long as it takes for the mean torque to carry the load, so the shaft stays where
// the wave began; a new start while it runs takes the new amplitude and period),
// 3 one position step, 4 internal (never started), 5 and 9 reversing moves
// (one move per start in the direction of the amplitude's sign, which the caller
// turns between starts), 6, 7, 10, 11 repeating moves
// back and forth with a period per move, 8 position sine.

#include "netlib/api/StimGenBackend.h"

#include <functional>
#include <string>

namespace netlib::sim {

class SimMotor;

class SimStimGen : public StimGenBackend {
public:
    enum RunMode : int { RunIdle = 0, RunTrackingSetup = 3, RunStopping = 4 };
    enum StopHow : int { StopRequested = 0, StopFinished = 1, StopAborted = 2 };

    explicit SimStimGen(SimMotor& motor);
    Callbacks& callbacks() override { return m_cb; }

    static bool isKnownType(int type) { return type >= 0 && type <= 11; }
    static bool isMoveType(int type);
    bool typeIsMove(int type) const override { return isMoveType(type); }
    static bool isReversingType(int type) { return type == 5 || type == 9; }

    int type() const override { return m_type; }
    /// Selects a type; raises modeChanged on a change. While running, a move type switches the running type.
    void selectType(int type) override;

    double amplitude() const override { return m_amplitude; }
    void setAmplitude(double v) override { m_amplitude = v; }
    double velLimit() const override { return m_velLimit; }
    void setVelLimit(double v) override { m_velLimit = v; }
    double accLimit() const override { return m_accLimit; }
    void setAccLimit(double v) override { m_accLimit = v; }
    double periodMs() const override { return m_periodMs; }
    void setPeriodMs(double v) override { m_periodMs = v; }
    double movePeriodMs() const override { return m_movePeriodMs; }
    void setMovePeriodMs(double v) override { m_movePeriodMs = v; }
    double trackingLimit() const override { return m_trackingLimit; }
    void setTrackingLimit(double v) override { m_trackingLimit = v; }
    /// The mode value is the selected type (3 marks the step of a step-resonance test); writing
    /// it selects that type.
    double modeValue() const override { return m_type; }
    void setModeValue(double v) override;

    int runMode() const override { return m_runMode; }
    /// A run is under way (the velocity square wave, type 0, reports run mode 0 too).
    bool running() const override { return m_active; }

    /// Starts the selected type with the present values; false (and errorMsg) when refused.
    bool start() override;
    /// The tuner's start: mode 3 one step of amplitude counts (third: time in ms after which the
    /// generator ends by itself), mode 2 torque square wave of +-amplitude % with period third ms.
    bool startStimulus(int mode, double amplitude, long third);
    /// A short run of the node's own tests: type with amplitude and period, ending by itself
    /// after durationMs; the generator's settings (type, amplitude, period) stay as they are.
    bool startTimed(int type, double amplitude, double periodMs, double durationMs);
    /// Stops: profileStop(how), then (after any deceleration) stopped(). The generator's events
    /// other than modeChanged, errorMsg and trackingLimSetup are delivered between servo samples.
    void stop(int how = StopRequested) override;

    /// One servo sample (called by the motor before it computes its command).
    void step(double periodS);
    /// The motor was disabled or stopped under the generator.
    void abort();

private:
    /// Starts type with amplitude and period; the run ends by itself after timeoutMs (0 never).
    bool startRun(int type, double amplitude, double periodMs, double timeoutMs);
    void setRunMode(int mode);
    void startMove(int direction);
    /// The first cycle of a torque square wave: both levels half the period.
    void startWave();
    void finish(int how);

    SimMotor& m_motor;
    Callbacks m_cb;
    int m_type = 3;
    double m_amplitude = 100;
    double m_velLimit = 100000;
    double m_accLimit = 1000000;
    double m_periodMs = 100;
    double m_movePeriodMs = 500;
    double m_trackingLimit = 0;
    int m_runMode = RunIdle;
    bool m_active = false;
    int m_runType = 0;
    double m_runAmplitude = 0;
    double m_runPeriodMs = 0;
    double m_elapsedS = 0; ///< time since the run (or the present move) began
    double m_timeoutS = 0; ///< step stimulus: ends by itself after this time (0 = never)
    int m_moveDirection = 1;
    bool m_moving = false;
    int m_lastSign = 0;
    double m_waveCycleStartS = 0; ///< torque square wave: start of the present cycle
    double m_waveFirstS = 0;      ///< its time at the first level (the amplitude's sign)
    double m_waveCycleEndS = 0;   ///< its end: the first level, then half the period at the other
};

} // namespace netlib::sim
