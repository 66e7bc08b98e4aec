#pragma once
// The simulated motor: a cascaded digital servo (position, velocity and current
// loops with the node's gains and feed-forwards) driving a motor and load
// (MotorPlant), run at the node's servo rate. Parameter values go in by their
// node parameter numbers, commands go in through the motion calls, and state,
// status and sample records come out. The owning node calls advance() from its
// timer; everything is deterministic (seeded noise, no wall clock).
//
// Event handlers (generator, acquisition, the motor's own callbacks) are called
// between servo samples, never in the middle of one, so they may command the
// motor freely.

#include "netlib/sim/motor/AcqSampleRec.h"
#include "netlib/sim/motor/MotionProfile.h"
#include "netlib/sim/motor/MotorPlant.h"
#include "netlib/sim/motor/SimAcquisition.h"
#include "netlib/sim/motor/SimMonitor.h"
#include "netlib/sim/motor/SimNoise.h"
#include "netlib/sim/motor/SimStimGen.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace netlib::sim {

class SimMotor {
public:
    /// Result of a motion command; the refusals carry the move-error codes of the network.
    enum class MoveResult : std::uint32_t {
        Ok = 0,
        BufferFull = 0x80040106u,
        Invalid = 0x80040107u,
        EStopped = 0x80040108u,
        OutOfRange = 0x80040109u,
        NotEnabled = 0x8004010Au,
    };

    /// Alert bits. Shutdown alerts disable the motor and refuse enabling until cleared.
    enum Alert : std::uint32_t {
        AlertTrackingError = 1u << 0, ///< shutdown: following error beyond the tracking limit
        AlertLimitSwitch = 1u << 1,   ///< warning: a limit switch stopped a move
        AlertSoftLimit = 1u << 2,     ///< warning: a software limit stopped a move
        AlertUserStop = 1u << 3,      ///< a node stop with move lock is latched
    };
    static constexpr std::uint32_t ShutdownAlerts = AlertTrackingError;

    /// Stop codes of nodeStop().
    enum StopCode : int {
        StopCancelHoming = 0,
        StopEStop = 16,
        StopEStopAll = 17,
        StopNow = 64,
        StopJogEnd = 65,
        StopHomingInput = 68,
        StopClear = 248,
    };

    struct Status {
        bool enableRequest = false;
        bool enabled = false;
        bool enabling = false;
        bool eStopped = false;
        bool moveLocked = false;
        bool moveDone = true;
        bool moveSettled = true;
        bool inMotion = false;
        bool motionComplete = false;
        bool homing = false;
        bool homed = false;
        bool atHome = false;
        bool inPositiveLimit = false;
        bool inNegativeLimit = false;
        bool torqueSaturated = false;
        bool voltageSaturated = false;
        bool overspeed = false;
        bool inputA = false;
        bool inputB = false;
        bool hardwareEnable = false;
        bool driveHot = false;
    };

    struct Callbacks {
        std::function<void(bool enabled)> enableChanged;
        std::function<void(std::uint32_t alerts)> alertsChanged;
        std::function<void(bool homing, bool homed)> homingChanged;
        std::function<void()> motionDetected; ///< the shaft moved while disabled
    };

    explicit SimMotor(const MotorPlant& plant = MotorPlant::scenarioA());
    SimMotor(const SimMotor&) = delete;
    SimMotor& operator=(const SimMotor&) = delete;

    const MotorPlant& plant() const { return m_plant; }
    /// Replaces the plant (scenario change); the motor is disabled and put at rest at its present position.
    void setPlant(const MotorPlant& plant);
    Callbacks& callbacks() { return m_cb; }

    // --- parameters by node number
    /// Writes a setting; write-triggered registers (285) act at once. Unknown numbers are kept as given.
    void setParam(int number, double value);
    /// A setting, or the present measured value for status numbers (67-71, 74, 103, 425, 433, 449, 33, 112,
    /// 165).
    double param(int number) const;
    /// The numbers this engine acts on or reports.
    static bool isEngineParam(int number);

    // --- time
    void step();
    /// Runs servo samples while done is below count, adding each to done before it runs (an
    /// exception from a handler between samples leaves done at the samples that began).
    void runSamples(long long& done, long long count);
    /// Runs whole servo samples for ms milliseconds (fractions carry over to the next call).
    void advance(double ms);
    double timeMs() const { return static_cast<double>(m_sampleCount) * m_periodS * 1000.0; }
    std::int64_t sampleCount() const { return m_sampleCount; }
    double samplePeriodMs() const { return m_periodS * 1000.0; }

    /// A node reset: the enable request off, stops, move lock, alerts and the homed state cleared, the
    /// generator stopped and the servo at rest where the shaft is (the position is kept).
    void reset();

    // --- enable
    void setEnableRequest(bool on);
    bool enableRequest() const { return m_enableRequest; }
    bool isEnabled() const { return m_enabled; }
    /// Node state code: 1 disabled, 2 enabling, 3 enabled and ready, 4 E-stopped,
    /// 10 shutdown with the enable request on, 11 move lock latched.
    int nodeState() const;
    /// Enabled, not stopped or locked: ready for motion.
    bool isReady() const { return nodeState() == 3; }

    // --- motion
    /// Modes of movePosn(): bit 0 relative, bit 1 a triggered-type move that waits, loaded, for the
    /// edge of a trigger input (P390 "Trigger" with a P395 source) and starts then.
    enum MoveMode : int { MoveAbsolute = 0, MoveRelative = 1, MoveTriggered = 2, MoveTriggeredRelative = 3 };
    MoveResult movePosn(double target, int mode);
    /// A triggered-type move is loaded and waits for its trigger.
    bool triggeredMovePending() const { return m_triggeredMove.loaded; }
    MoveResult moveVelocity(double velocity);
    void nodeStop(int code);
    double moveAccel() const { return m_moveAccel; }
    void setMoveAccel(double v);
    double moveDecel() const { return m_moveDecel; }
    void setMoveDecel(double v) { m_moveDecel = v; }
    double posnMoveVel() const { return m_posnMoveVel; }
    void setPosnMoveVel(double v);
    double moveSetting3() const { return m_moveSetting3; }
    void setMoveSetting3(double v) { m_moveSetting3 = v; }
    bool moveIsDone() const {
        return !m_velocityMove && !m_torqueStim && m_stimOffset == 0 && m_profile.isDone() &&
               m_homingPhase == HomingPhase::Off;
    }
    bool moveIsSettled() const;
    bool motionComplete() const;
    /// Shifts the reported position (and everything referred to it) by delta counts.
    void addToPosition(double delta);

    // --- inputs and test hooks
    /// External level of input line 1 (A) or 2 (B).
    void setInputLine(int line, bool on);
    void setHardwareEnableInput(bool on) { m_hwEnable = on; }
    /// Turns the shaft by counts while the motor is disabled (a hand on the shaft).
    void turnByHand(double counts);
    void injectAlert(std::uint32_t bits);

    // --- trigger and position capture of the inputs
    /// Trigger edges seen since the motor was made (P180 "Trigger Detected" latches on a change).
    std::uint32_t triggerCount() const { return m_triggerCount; }
    /// Position captured at the last edge of input line 1 (A) or 2 (B) that P170 "Capture position
    /// when Input A..."/"...B..." selects (1 turning on, 0 turning off); captureCount() counts them.
    double capturedPosition(int line) const { return (line == 1 || line == 2) ? m_capturedPos[line] : 0.0; }
    std::uint32_t captureCount(int line) const { return (line == 1 || line == 2) ? m_captureCount[line] : 0; }

    // --- status and measurements
    Status status() const;
    std::uint32_t alerts() const { return m_alerts; }
    void clearAlerts();
    /// Reported position (counts, whole) and the servo's finer measurement.
    double position() const;
    double positionFine() const { return m_measFine; }
    double commandPosition() const { return m_cmdPos; }
    double velocity() const { return m_velFiltered; }                ///< counts/s
    double commandVelocity() const { return m_cmdVelS / m_periodS; } ///< counts/s
    double followingError() const { return m_cmdPos - m_measFine; }
    double torqueCommandPct() const { return m_tauCmd * 100.0; }
    double currentPct() const { return m_currentMeas / m_plant.peakCurrentA * 100.0; }
    double rmsLevel() const { return m_rms; }
    double rmsSlow() const { return m_rmsSlow; }
    double rmsPeak() const { return m_rmsPeak; }
    void resetRmsPeak() { m_rmsPeak = m_rms; }
    /// The bus voltage the drive reports (P74): its filtered measurement in steps of 0.1 V.
    double busVoltageReading() const { return std::round(m_busFiltered * 10.0) / 10.0; }
    double driveTempC() const;
    double statorTempC() const;
    /// Value of a monitor variable in its own units (0 for an unknown number).
    double monitorVariable(int number) const;
    /// The record of the last sample.
    const AcqSampleRec& lastRecord() const { return m_lastRec; }

    SimStimGen& stimGen() { return m_stimGen; }
    SimMonitor& monitor() { return m_monitor; }
    SimAcquisition& acquisition() { return m_acq; }

    /// Smoothing time in ms for a jerk-limit register value (level in bits 0-3).
    static double sculptTimeMs(double p207);

private:
    friend class SimStimGen;

    struct Gains {
        double kv = 10000, kfv = 0, kfa = 0, kfj = 0;
        double kip = 1000, kii = 600, knv = 0, kr = 1;
        double kp = 5000, ki = 10, kp0 = 5000, ki0 = 0;
        double trqLimPct = 100;
        double biasA = 0;
        double peakA = 10; ///< the node's own figure for the bias scale
    };

    // commands from the generator
    MoveResult stimReady() const;
    void stimStep(double counts);
    void stimPositionOffset(double counts);
    MoveResult stimMove(double distance, double vel, double acc);
    void stimVelocity(double vel, double acc, bool startEvent);
    void stimTorque(bool on, double pct);
    /// At the start of each cycle of a torque square wave after the first (cycleS: the length of
    /// the cycle that ended): the length of the first level against the second (half the period)
    /// whose mean torque keeps the shaft near where the wave began (1 without a load).
    double torqueHoldRatio(double amplitudePct, double cycleS);
    void stimEnded();

    void post(std::function<void()> fn);
    void deliver();
    void applyRegisterWrite(int number, double value);
    void resetServoAtRest();
    void setEnabled(bool on);
    void raiseAlert(std::uint32_t bits);
    void abruptStop();
    /// One of the conditions of a torque limit (P564/P565) holds: 0x2 move done, 0x1000 P217 counts
    /// after the move start, 0x8 P218 counts before its end, 0x10 the position against P219 (P550 bit
    /// 0x10: "<=", else ">"), 0x40 input A on, 0x100 A off, 0x80 B on, 0x200 B off.
    bool torqueConditionHolds(int conditions) const;
    /// torqueConditionHolds() for conditions other than none.
    bool anyTorqueCondition(unsigned conditions) const;
    /// Starts a profiled move to target (relative to the present target or position).
    MoveResult startPositionMove(double target, bool relative);
    /// Edges of the inputs (events of recordEvents()): position capture, the trigger of a loaded move.
    void inputEdges(unsigned events);
    /// The node stop an input triggers.
    void inputNodeStop();
    void rampStop(double dec);
    void stopGenerator();
    /// Whether a move to target may start; direction is the sign of the motion towards it.
    MoveResult checkMove(double target, int direction) const;
    bool softLimitsOn() const;
    bool lineLevel(int line) const;
    bool sourceActive(double sources) const;
    void updateHoming();
    /// Index and hall edges of the shaft at absCounts (absolute counts): the runout and
    /// commutation references they latch.
    void commutationEvents(double absCounts);
    void finishHoming(bool homed);
    /// One servo sample (step(), and advance() without a call per sample).
    void sample();
    void servo();
    void plantStep();
    unsigned recordEvents();
    void buildRecord(unsigned events);
    /// monitorVariable() for the sample record.
    double variableValue(int number) const;
    double encoderFine() const;
    double stiffness() const;
    int intParam(int number) const;
    /// Storage of a parameter number (numbers below kDenseParams in a flat table).
    double& slot(int number);
    double stored(int number) const;
    /// Constants of the sample loop that follow from the servo period and the plant.
    void updateDerived();

    MotorPlant m_plant;
    Callbacks m_cb;
    SimNoise m_noise;
    SimMonitor m_monitor;
    SimAcquisition m_acq;
    SimStimGen m_stimGen;
    MotionProfile m_profile;
    static constexpr int kDenseParams = 1024;
    std::vector<double> m_params = std::vector<double>(kDenseParams, 0.0);
    std::map<int, double> m_extraParams; ///< numbers outside the flat table
    Gains m_g;

    // Settings the sample loop reads, kept in step with their parameters by applyRegisterWrite (the one
    // place that turns a parameter write into engine state), so a sample does no look-up.
    struct LoopParams {
        double vmax = 533333;                     ///< |P42| counts/s (0 = no limit)
        double inRangeWindow = 10;                ///< max(1, |P31|) counts
        double trackingLimit = 8000;              ///< P23
        unsigned tuneCfg = 0;                     ///< P168
        unsigned homingCfg = 0;                   ///< P170
        unsigned limitCfg = 0;                    ///< P171
        unsigned voltsQCfg = 0;                   ///< P286
        double voltsQPct = 0;                     ///< P381
        double hardStopTrqPct = 30;               ///< P366 clamped to 0..100
        double eStopDecel = 2e7;                  ///< |P102|
        double homeSources = 0;                   ///< P400
        double posLimitSources = 0;               ///< P403
        double negLimitSources = 0;               ///< P404
        unsigned softInputCfg = 0;                ///< P405
        unsigned softInputs = 0;                  ///< P406
        double softLo = -100000, softHi = 100000; ///< P414, P415 in order
        double runoutAmp = 0;                     ///< P362
        double runoutCorrRad = 0;                 ///< 2 pi P363 / P18
        double fineTuneScale = 1;                 ///< gain factor of fine tuning (1 while it is off)
        int inputActions = 0;                     ///< P390 as a whole number
        double triggerSources = 0;                ///< P395
        double stopSources = 0;                   ///< P396
        int ccwTrqConditions = 0, cwTrqConditions = 0; ///< P564, P565 as whole numbers
        double ccwTrqLimitPct = 0, cwTrqLimitPct = 0;  ///< P81, P80
    };
    LoopParams m_lp;
    /// The speed (counts/s) above which the motor reports overspeed: m_lp.vmax, infinite without a limit.
    double m_overspeedAbove = 533333;

    // constants derived from the servo period and the plant (updateDerived)
    double m_velFilterAlpha = 0;
    /// Below this (counts/s, far under one fine count per second) the velocity readout reads 0.
    static constexpr double kVelReadoutFloor = 1e-3;
    double m_torqueFilterAlpha = 1; ///< the drive's torque-command filter per sample
    double m_busFilterAlpha = 0;    ///< the drive's 10 Hz filter of its bus measurement per sample
    double m_currentDecay = 0;
    double m_jEff = 0;
    double m_countsPerRad = 1;
    double m_encoderSub = 16;
    double m_invEncoderSub = 0; ///< 1 / m_encoderSub when that is exact (a power of two), else 0
    double m_torqueConstant = 0, m_torqueNoiseScale = 0, m_currentNoiseScale = 0, m_countsPerCycle = 0;
    double m_couplingDamping = 0; ///< damping of the coupling at its nominal stiffness
    bool m_plantSensors = false;  ///< the plant has a home or limit sensor on an input line
    bool m_hardStops = false;     ///< the plant has a hard stop at either end
    int m_substeps = 2; ///< plant integration steps per sample (at most 62.5 us each)
    double m_substepS = 1.0 / 16000.0;
    double m_invResistance = 1;
    double m_rateHz = 8000;
    double m_i2Scale = 0, m_thermalAlpha = 0, m_thermalSlowAlpha = 0;
    double m_revsPerCount = 0, m_elecDegPerCount = 0;
    double m_hOverJRigid = 0, m_hOverJMotor = 0, m_hOverJLoad = 0; ///< step / inertia
    std::deque<std::function<void()>> m_events;

    // time
    double m_periodS = 1.0 / 8000.0;
    std::int64_t m_sampleCount = 0;
    double m_carryMs = 0;

    // plant state (SI, motor angle measured from the encoder index)
    double m_thM = 0, m_wM = 0, m_thL = 0, m_wL = 0;
    double m_current = 0, m_currentMeas = 0;
    double m_voltage = 0;
    double m_busV = 48;
    double m_busFiltered = 48; ///< the bus samples through the drive's filter

    // servo state
    double m_posOffset = 0; ///< reported = encoder counts + offset
    double m_measFine = 0, m_measPrev = 0;
    double m_velS = 0;        ///< measured velocity, counts per sample
    double m_velFiltered = 0; ///< counts/s, smoothed for display
    double m_cmdPos = 0, m_cmdPrev = 0, m_cmdVelS = 0, m_cmdAccS = 0, m_cmdJerkS = 0;
    double m_stimOffset = 0; ///< generator sine (not smoothed)
    double m_integrator = 0;
    double m_tauCmd = 0, m_tauApplied = 0;
    double m_currentIntegrator = 0;
    bool m_torqueStim = false;
    double m_torqueStimPct = 0;
    double m_holdPos = 0;      ///< position the torque stimulus stays around
    double m_holdI = 0;        ///< integral part of the mean torque it asks for (fraction of peak)
    double m_holdSum = 0;      ///< sum of the positions of the present period
    int m_holdCount = 0;       ///< and their number
    double m_holdPrevMean = 0; ///< mean position of the period before
    bool m_trqSat = false, m_voltSat = false, m_overspeed = false;
    int m_lastDir = 1; ///< direction of the last commanded step or move

    // enable and stops
    bool m_enableRequest = false;
    bool m_enabled = false;
    double m_enableTimerS = 0;
    bool m_eStopped = false;
    bool m_moveLocked = false;
    /// The node-stop input was active at the last sample.
    bool m_inputStopActive = false;
    /// The trigger input was active at the last sample.
    bool m_triggerActive = false;
    std::uint32_t m_triggerCount = 0;
    struct TriggeredMove {
        bool loaded = false;
        double target = 0;
        bool relative = false;
    };
    TriggeredMove m_triggeredMove;
    double m_capturedPos[3] = {0, 0, 0};
    std::uint32_t m_captureCount[3] = {0, 0, 0};
    double m_moveStartPos = 0; ///< commanded position where the last move started
    bool m_hwEnable = false;
    bool m_disabledByShutdown = false;
    std::uint32_t m_alerts = 0;

    // motion settings
    double m_moveAccel = 1000000, m_moveDecel = 1000000, m_posnMoveVel = 100000, m_moveSetting3 = 0;
    double m_activeDecel = 1000000;
    double m_jogDecel = 1000000;
    bool m_velocityMove = false;
    double m_settledS = 0;

    // homing
    enum class HomingPhase { Off, LeaveTarget, Seek, Offset };
    HomingPhase m_homingPhase = HomingPhase::Off;
    bool m_homed = false;
    double m_hardStopS = 0;

    // inputs
    bool m_lineExternal[3] = {false, false, false};
    bool m_lineLevel[3] = {false, false, false};
    bool m_prevEnabled = false;

    // calibration signals
    double m_commutationCos = 1, m_commutationSin = 0;
    double m_roRefAngle = 0, m_roPosA = 0, m_roPosB = 0;
    long long m_lastIndexRev = 0;
    long long m_lastHallSector = 0;
    /// Positions (absolute counts) between which the revolution and the sector stay as they are
    /// (an empty span: look again on the next sample).
    double m_commutationLo = 1, m_commutationHi = 0;

    // thermal
    double m_rms = 0, m_rmsSlow = 0, m_rmsPeak = 0; ///< I^2 levels in % of the continuous current

    // record of the last sample and pending generator edge
    AcqSampleRec m_lastRec;
    unsigned m_pendingEvents = 0;
};

} // namespace netlib::sim
