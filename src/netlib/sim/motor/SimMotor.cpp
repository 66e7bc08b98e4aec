#include "netlib/sim/motor/SimMotor.h"

#include "netlib/sim/motor/ServoScaling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace netlib::sim {

namespace {

constexpr double kPi = std::numbers::pi;
using servo::kFeedForwardScale;
using servo::kKnvScale;
using servo::kPosScale;
using servo::kTorqueScale;
using servo::kVelTrimScale;
constexpr double kCurrentKpScale = 1.0 / 250.0;  // Kip -> V/A
constexpr double kCurrentKiScale = 1.0 / 2000.0; // Kii -> V/A per sample
// Below this Kip the current loop's gains grow only with the square root of Kip (both gains
// scaled alike, so the row keeps its Kii / Kip and Kr): a lower row still slows the loop, but
// it stays several times faster than any velocity loop the rows are selected for (MODEL.md).
constexpr double kCurrentLoopKneeKip = 700.0;
double currentLoopScale(double kip) {
    return kip > 0 && kip < kCurrentLoopKneeKip ? std::sqrt(kCurrentLoopKneeKip / kip) : 1.0;
}
// Below this Kip the proportional gain stays at this row's: the lowest rows (the TRQ one-shot
// leaves the node on its last, Kip 10) differ only in Kii and Kr, so the loop stays damped and
// well above any velocity loop the motor may carry (MODEL.md, "Current loop").
constexpr double kCurrentLoopFloorKip = 100.0;
/// The proportional gain the drive applies for Kip, in Kip units (times kCurrentKpScale: V/A).
double currentLoopProportional(double kip) {
    if (kip <= 0) return 0;
    const double k = std::max(kip, kCurrentLoopFloorKip);
    return currentLoopScale(k) * k;
}
constexpr double kZeroErrorWindow = 2.0; // counts: zero-error gains inside, outer gains beyond twice this
constexpr double kEnableDelayS = 0.05;
constexpr double kSettleTimeS = 0.02;
constexpr double kStickVelocity = 0.02; // rad/s below which static friction can hold the shaft
constexpr double kMaxSubstepS = 1.0 / 16000.0; // plant integration step: two per sample at 8 kHz
constexpr double kMinHoldDuty = 0.05; // a torque square wave spends at least this share at each level

// Register fields (bit positions of the node's registers)
constexpr unsigned kDisableNonLinearGains = 1u << 5;  // 168
constexpr unsigned kHomingTypeHardStop = 1u << 3;     // 170
constexpr int kLimitModeShift = 5;                    // 171 bits 5-8
constexpr int kDisableBehaviorShift = 9;              // 171 bits 9-10
constexpr unsigned kHomingDirection = 1u << 12;       // 171
constexpr unsigned kHomingOffsetDirection = 1u << 13; // 171
constexpr unsigned kRequestHoming = 1u << 0;          // 285
constexpr unsigned kRequestHomingComplete = 1u << 1;  // 285
constexpr unsigned kRequestSetHardStopped = 1u << 2;  // 285
constexpr unsigned kVoltsQMode = 1u << 0;             // 286
constexpr unsigned kVoltsQStopPositive = 1u << 1;     // 286
constexpr unsigned kVoltsQStopNegative = 1u << 2;     // 286
constexpr unsigned kSourceInputA = 1u << 6;           // 400, 403, 404
constexpr unsigned kSourceNotInputA = 1u << 7;
constexpr unsigned kSourceInputB = 1u << 8;
constexpr unsigned kSourceNotInputB = 1u << 9;
constexpr unsigned kSoftwareInputs = (1u << 6) | (1u << 7); // 405
constexpr unsigned kCaptureOnInputAOn = 1u << 4;            // 170 "Capture position when Input A..."
constexpr unsigned kCaptureOnInputBOn = 1u << 5;            // 170 "Capture position when Input B..."
constexpr int kInputActionTrigger = 1 << 1;                 // 390 "Trigger"
constexpr unsigned kTrqCondMoveDone = 0x2;                  // 564/565 conditions
constexpr unsigned kTrqCondBeforeEnd = 0x8;
constexpr unsigned kTrqCondPosition = 0x10;
constexpr unsigned kTrqCondInputAOn = 0x40;
constexpr unsigned kTrqCondInputBOn = 0x80;
constexpr unsigned kTrqCondInputAOff = 0x100;
constexpr unsigned kTrqCondInputBOff = 0x200;
constexpr unsigned kTrqCondAfterStart = 0x1000;
constexpr unsigned kTrqCondPositionAtOrBelow = 0x10; // 550

constexpr unsigned kEnableFineTuning = 1u << 7; // 168
constexpr double kFineTuneNeutral = 19;         // 352: the value that leaves the tuning as it is
constexpr double kFineTuneOctave = 32;          // 352 steps that double (or halve) the gains

/// floor() without the library call (positions stay far inside the range of long long); a value
/// that is not a number stays one.
inline double floorFast(double x) {
    if (!(std::abs(x) < 9.0e18)) return x;
    const double t = static_cast<double>(static_cast<long long>(x));
    return t > x ? t - 1.0 : t;
}

/// std::llround() without the library call: the same result (halves away from zero), exact
/// because a double below 2^52 minus its truncation is representable.
inline long long roundFast(double x) {
    if (!(std::abs(x) < 4.0e15)) return std::llround(x);
    const long long t = static_cast<long long>(x);
    const double f = x - static_cast<double>(t);
    return f >= 0.5 ? t + 1 : (f <= -0.5 ? t - 1 : t);
}

unsigned bits(double value) {
    return static_cast<unsigned>(roundFast(value));
}

int sgn(double v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

} // namespace

SimMotor::SimMotor(const MotorPlant& plant) : m_plant(plant), m_noise(plant.noiseSeed), m_stimGen(*this) {
    const double defaults[][2] = {
        {1, 10000},  {4, 0},       {5, 0},        {6, 0},         {7, 1000},     {8, 600},  {10, 0},
        {13, 100},   {14, 8000},   {23, 8000},    {31, 10},       {42, 533333},  {43, 10},  {49, 0},
        {102, 2e7},  {159, 1e6},   {161, 1e5},    {168, 0},       {170, 0},      {171, 0},  {186, 0},
        {207, 4},    {213, 16000}, {214, 200000}, {246, 20000},   {258, 0},      {285, 0},  {286, 0},
        {295, 5000}, {296, 5000},  {297, 10},     {298, 10},      {344, 200000}, {352, 19}, {354, 1},
        {362, 0},    {363, 0},     {366, 30},     {381, 0},       {400, 0},      {403, 0},  {404, 0},
        {405, 0},    {406, 0},     {410, 100},    {414, -100000}, {415, 100000}, {461, 80},
        {80, 50},    {81, 50},     {390, 0},      {396, 0},       {564, 0},      {565, 0},
        {395, 0},    {217, 0},     {218, 0},      {219, 0},       {550, 0},
    };
    std::map<int, double> initial;
    for (const auto& d : defaults)
        initial[static_cast<int>(d[0])] = d[1];
    initial[16] = m_plant.commutationOffsetDeg;
    initial[18] = m_plant.countsPerRev;
    initial[20] = m_plant.poles;
    initial[24] = m_plant.contCurrentA;
    initial[38] = m_plant.resistanceOhm;
    initial[40] = m_plant.peakCurrentA;
    initial[41] = m_plant.keVPerKrpm;
    initial[267] = m_plant.countsPerRev;
    initial[359] = m_plant.busVoltageV;
    updateDerived();
    for (const auto& [n, v] : initial)
        slot(n) = v;
    for (const auto& [n, v] : initial)
        applyRegisterWrite(n, v);
    setPlant(m_plant);
}

void SimMotor::setPlant(const MotorPlant& plant) {
    const double keep = m_thM;
    m_plant = plant;
    m_noise.reseed(plant.noiseSeed);
    if (m_enabled) setEnabled(false);
    m_thM = m_thL = keep;
    m_wM = m_wL = 0;
    m_current = m_currentMeas = m_voltage = 0;
    m_busV = m_busFiltered = plant.busVoltageV;
    updateDerived();
    // A two-mass load starts at rest: the coupling already twisted by the load torque it carries.
    if (m_plant.couplingStiffness > 0) {
        const double k = stiffness();
        if (k > 0) m_thL = m_thM - m_plant.loadTorque / k;
    }
    m_lastIndexRev =
        static_cast<long long>(std::floor(m_thM * m_plant.countsPerRad() / m_plant.countsPerRev));
    applyRegisterWrite(16, param(16));
    resetServoAtRest();
}

// ---------------------------------------------------------------- parameters

bool SimMotor::isEngineParam(int n) {
    static const int numbers[] = {1,   4,   5,   6,   7,   8,   10,  13,  14,  16,  18,  20,  23,  24,  31,
                                  33,  38,  40,  41,  42,  43,  49,  67,  68,  69,  70,  71,  74,  102, 103,
                                  112, 159, 161, 165, 168, 170, 171, 186, 207, 212, 213, 214, 246, 258, 267,
                                  285, 286, 295, 296, 297, 298, 344, 352, 354, 359, 362, 363, 366, 381, 400,
                                  403, 404, 405, 406, 410, 414, 415, 425, 433, 449, 461,
                                  80,  81,  390, 396, 564, 565, 395, 217, 218, 219, 550};
    return std::find(std::begin(numbers), std::end(numbers), n) != std::end(numbers);
}

double SimMotor::sculptTimeMs(double p207) {
    const int level = static_cast<int>(std::lround(p207)) & 0xF;
    return 2.0 * level;
}

double& SimMotor::slot(int number) {
    if (number >= 0 && number < kDenseParams) return m_params[static_cast<std::size_t>(number)];
    return m_extraParams[number];
}

double SimMotor::stored(int number) const {
    if (number >= 0 && number < kDenseParams) return m_params[static_cast<std::size_t>(number)];
    const auto it = m_extraParams.find(number);
    return it == m_extraParams.end() ? 0.0 : it->second;
}

int SimMotor::intParam(int number) const {
    return static_cast<int>(roundFast(stored(number)));
}

void SimMotor::setParam(int number, double value) {
    if (!std::isfinite(value)) return;
    slot(number) = value;
    applyRegisterWrite(number, value);
}

void SimMotor::updateDerived() {
    m_velFilterAlpha = 1.0 - std::exp(-2.0 * kPi * 50.0 * m_periodS);
    m_busFilterAlpha = 1.0 - std::exp(-2.0 * kPi * 10.0 * m_periodS);
    m_torqueFilterAlpha =
        m_plant.torqueFilterHz > 0 ? 1.0 - std::exp(-2.0 * kPi * m_plant.torqueFilterHz * m_periodS) : 1.0;
    // Sub-steps of at most 62.5 us, and short enough for the stiffest spring of the plant (the coupling
    // at its stiffest point, a hard stop): omega h <= 0.8 keeps the semi-implicit Euler step stable.
    const double couplingW =
        2.0 * kPi * m_plant.resonanceHz() * std::sqrt(1.0 + std::max(0.0, m_plant.stiffnessVariation));
    const bool hardStops = std::isfinite(m_plant.hardStopPos) || std::isfinite(m_plant.hardStopNeg);
    const double stopW = hardStops ? std::sqrt(m_plant.hardStopStiffness / m_plant.motorInertia) : 0.0;
    const double stiffestW = std::max(couplingW, stopW);
    m_substeps = std::clamp(
        static_cast<int>(std::ceil(std::max(m_periodS / kMaxSubstepS, stiffestW * m_periodS / 0.8) - 1e-9)),
        1, 256);
    m_substepS = m_periodS / m_substeps;
    m_currentDecay = std::exp(-m_plant.resistanceOhm * m_substepS / m_plant.inductanceH);
    m_invResistance = 1.0 / m_plant.resistanceOhm;
    m_rateHz = 1.0 / m_periodS;
    m_i2Scale = 100.0 / (m_plant.contCurrentA * m_plant.contCurrentA);
    m_thermalAlpha = std::min(1.0, m_periodS / m_plant.thermalTauS);
    m_thermalSlowAlpha = std::min(1.0, m_periodS / m_plant.thermalSlowTauS);
    m_revsPerCount = 1.0 / m_plant.countsPerRev;
    m_elecDegPerCount = 360.0 * std::max(2, m_plant.poles) / (2.0 * m_plant.countsPerRev);
    m_hOverJRigid = m_substepS / m_plant.totalInertia();
    m_hOverJMotor = m_substepS / m_plant.motorInertia;
    m_hOverJLoad = m_plant.loadInertia > 0 ? m_substepS / m_plant.loadInertia : 0.0;
    m_jEff = m_plant.motorInertia * m_plant.loadInertia / (m_plant.motorInertia + m_plant.loadInertia);
    m_countsPerRad = m_plant.countsPerRad();
    m_encoderSub = std::max(1, m_plant.encoderSubdivision);
    // a power-of-two subdivision divides exactly by multiplying with its reciprocal
    const int sub = std::max(1, m_plant.encoderSubdivision);
    m_invEncoderSub = (sub & (sub - 1)) == 0 ? 1.0 / m_encoderSub : 0.0;
    m_torqueConstant = m_plant.torqueConstant();
    m_torqueNoiseScale = m_plant.torqueNoise * m_plant.peakTorque();
    m_currentNoiseScale = m_plant.currentNoise * m_plant.peakCurrentA;
    m_countsPerCycle = 2.0 * m_plant.countsPerRev / std::max(2, m_plant.poles);
    // the coupling's damping of a stiffness that does not change over the position
    const double k0 = m_plant.couplingStiffness;
    // the stops act unless both are the infinities that mean none
    m_hardStops = !(m_plant.hardStopPos == std::numeric_limits<double>::infinity() &&
                    m_plant.hardStopNeg == -std::numeric_limits<double>::infinity());
    m_plantSensors = m_plant.homeSensorLine != 0 || m_plant.posLimitLine != 0 || m_plant.negLimitLine != 0;
    // the commutation events are worked out again on the next sample
    m_commutationLo = std::numeric_limits<double>::infinity();
    m_commutationHi = -std::numeric_limits<double>::infinity();
    m_couplingDamping = 2.0 * m_plant.couplingDampingRatio * std::sqrt(std::max(k0, 0.0) / m_jEff) * m_jEff;
}

void SimMotor::applyRegisterWrite(int number, double value) {
    switch (number) {
    case 80:
        m_lp.cwTrqLimitPct = value;
        break;
    case 81:
        m_lp.ccwTrqLimitPct = value;
        break;
    case 390:
        m_lp.inputActions = intParam(390);
        break;
    case 395:
        m_lp.triggerSources = value;
        break;
    case 396:
        m_lp.stopSources = value;
        break;
    case 564:
        m_lp.ccwTrqConditions = intParam(564);
        break;
    case 565:
        m_lp.cwTrqConditions = intParam(565);
        break;
    case 1:
        m_g.kv = value;
        break;
    case 4:
        m_g.kfv = value;
        break;
    case 5:
        m_g.kfa = value;
        break;
    case 6:
        m_g.kfj = value;
        break;
    case 7:
        m_g.kip = value;
        break;
    case 8:
        m_g.kii = value;
        break;
    case 10:
        m_g.knv = value;
        break;
    case 13:
        m_g.trqLimPct = std::clamp(value, 0.0, 100.0);
        break;
    case 14:
        if (value >= 500 && value <= 100000) {
            m_periodS = 1.0 / value;
            m_acq.setSamplePeriodMs(1000.0 / value);
            updateDerived();
            applyRegisterWrite(212, stored(212));
        }
        break;
    case 16: {
        const double err = (m_plant.commutationOffsetDeg - value) * kPi / 180.0;
        m_commutationCos = std::cos(err);
        m_commutationSin = std::sin(err);
        break;
    }
    case 40:
        m_g.peakA = value;
        break;
    case 49:
        m_g.biasA = value;
        break;
    case 159:
        m_moveAccel = std::abs(value);
        break;
    case 161:
        m_posnMoveVel = std::abs(value);
        break;
    case 207:
        slot(212) = sculptTimeMs(value);
        applyRegisterWrite(212, stored(212));
        break;
    case 212:
        m_profile.setSmoothingSamples(
            std::max(1, static_cast<int>(std::lround(std::max(0.0, value) / 1000.0 / m_periodS))));
        break;
    case 285: {
        const unsigned bits = static_cast<unsigned>(std::llround(value));
        if (bits & kRequestHoming) {
            if (m_enabled && nodeState() == 3 && m_homingPhase == HomingPhase::Off) {
                const int dir = (static_cast<unsigned>(intParam(171)) & kHomingDirection) ? -1 : 1;
                const bool hardStop = static_cast<unsigned>(intParam(170)) & kHomingTypeHardStop;
                const double vel = std::abs(param(246));
                const double acc = std::abs(param(344));
                m_homed = false;
                m_hardStopS = 0;
                m_velocityMove = false;
                if (!hardStop && sourceActive(param(400))) {
                    m_homingPhase = HomingPhase::LeaveTarget;
                    m_profile.startVelocity(-dir * vel, acc);
                } else {
                    m_homingPhase = HomingPhase::Seek;
                    m_profile.startVelocity(dir * vel, acc);
                }
                m_pendingEvents |= SimAcquisition::EventMoveStart;
                post([this] {
                    if (m_cb.homingChanged) m_cb.homingChanged(true, false);
                });
            }
        }
        if ((bits & kRequestSetHardStopped) && m_homingPhase == HomingPhase::Seek)
            m_hardStopS = 1.0; // found on the next sample
        if (bits & kRequestHomingComplete) {
            if (m_homingPhase == HomingPhase::Seek || m_homingPhase == HomingPhase::LeaveTarget)
                m_homingPhase = HomingPhase::Off;
            finishHoming(true);
        }
        break;
    }
    case 286:
        m_lp.voltsQCfg = bits(value);
        if (!(m_lp.voltsQCfg & kVoltsQMode) && m_enabled) resetServoAtRest();
        break;
    case 295:
        m_g.kp0 = value;
        break;
    case 296:
        m_g.kp = value;
        break;
    case 297:
        m_g.ki0 = value;
        break;
    case 298:
        m_g.ki = value;
        break;
    case 354:
        m_g.kr = value;
        break;
    // settings the sample loop reads
    case 18:
    case 363:
        m_lp.runoutCorrRad = stored(18) != 0 ? 2.0 * kPi * stored(363) / stored(18) : 0.0;
        break;
    case 23:
        m_lp.trackingLimit = value;
        break;
    case 31:
        m_lp.inRangeWindow = std::max(1.0, std::abs(value));
        break;
    case 42:
        m_lp.vmax = std::abs(value);
        m_overspeedAbove = m_lp.vmax != 0 ? m_lp.vmax : std::numeric_limits<double>::infinity();
        break;
    case 102:
        m_lp.eStopDecel = std::abs(value);
        break;
    case 168:
    case 352:
        m_lp.tuneCfg = bits(stored(168));
        m_lp.fineTuneScale = (m_lp.tuneCfg & kEnableFineTuning)
                                 ? std::exp2((stored(352) - kFineTuneNeutral) / kFineTuneOctave)
                                 : 1.0;
        break;
    case 170:
        m_lp.homingCfg = bits(value);
        break;
    case 171:
        m_lp.limitCfg = bits(value);
        break;
    case 362:
        m_lp.runoutAmp = value;
        break;
    case 366:
        m_lp.hardStopTrqPct = std::clamp(value, 0.0, 100.0);
        break;
    case 381:
        m_lp.voltsQPct = value;
        break;
    case 400:
        m_lp.homeSources = value;
        break;
    case 403:
        m_lp.posLimitSources = value;
        break;
    case 404:
        m_lp.negLimitSources = value;
        break;
    case 405:
        m_lp.softInputCfg = bits(value);
        break;
    case 406:
        m_lp.softInputs = bits(value);
        break;
    case 414:
    case 415:
        m_lp.softLo = std::min(stored(414), stored(415));
        m_lp.softHi = std::max(stored(414), stored(415));
        break;
    default:
        break;
    }
}

double SimMotor::param(int number) const {
    switch (number) {
    case 33:
        return m_roRefAngle;
    case 67:
        return std::round(m_cmdPos);
    case 68:
        return position();
    case 69:
        return commandVelocity();
    case 70:
        // The low-pass only nears zero once the shaft stands; the readout shows a standing shaft as 0.
        return std::abs(m_velFiltered) < kVelReadoutFloor ? 0.0 : m_velFiltered;
    case 71:
        return m_rms;
    case 74:
        return busVoltageReading();
    case 103:
        return m_rmsPeak;
    case 112:
        return m_roPosA;
    case 159:
        return m_moveAccel;
    case 161:
        return m_posnMoveVel;
    case 165:
        return m_roPosB;
    case 425:
        return statorTempC();
    case 433:
        return driveTempC();
    case 449:
        return m_rmsSlow;
    default:
        break;
    }
    return stored(number);
}

// ---------------------------------------------------------------- events

void SimMotor::post(std::function<void()> fn) {
    m_events.push_back(std::move(fn));
}

void SimMotor::deliver() {
    while (!m_events.empty() || m_acq.hasPendingEvents()) {
        while (!m_events.empty()) {
            auto fn = std::move(m_events.front());
            m_events.pop_front();
            fn();
        }
        m_acq.deliverEvents();
    }
}

// ---------------------------------------------------------------- enable, alerts

void SimMotor::setEnableRequest(bool on) {
    if (on == m_enableRequest) return;
    m_enableRequest = on;
    m_enableTimerS = 0;
    if (!on && m_enabled) setEnabled(false);
}

void SimMotor::setEnabled(bool on) {
    if (on == m_enabled) return;
    m_enabled = on;
    if (on) {
        resetServoAtRest();
        m_pendingEvents |= SimAcquisition::EventEnableOn;
    } else {
        if (m_stimGen.running()) m_stimGen.abort();
        m_triggeredMove = {};
        m_stimOffset = 0;
        m_torqueStim = false;
        m_velocityMove = false;
        if (m_homingPhase != HomingPhase::Off) finishHoming(false);
        m_profile.reset(m_measFine);
        m_integrator = 0;
        m_currentIntegrator = 0;
        m_tauCmd = m_tauApplied = 0;
        m_trqSat = m_voltSat = false;
    }
    post([this, on] {
        if (m_cb.enableChanged) m_cb.enableChanged(on);
    });
}

int SimMotor::nodeState() const {
    if (!m_enabled) {
        if (m_enableRequest && (m_alerts & ShutdownAlerts)) return 10;
        return m_enableRequest ? 2 : 1;
    }
    if (m_eStopped) return 4;
    if (m_moveLocked) return 11;
    return 3;
}

void SimMotor::raiseAlert(std::uint32_t bits) {
    if ((m_alerts | bits) == m_alerts) return;
    m_alerts |= bits;
    if ((bits & ShutdownAlerts) && m_enabled) setEnabled(false);
    const std::uint32_t now = m_alerts;
    post([this, now] {
        if (m_cb.alertsChanged) m_cb.alertsChanged(now);
    });
}

void SimMotor::injectAlert(std::uint32_t bits) {
    raiseAlert(bits);
}

void SimMotor::clearAlerts() {
    if (m_alerts == 0) return;
    m_alerts = 0;
    m_enableTimerS = 0;
    post([this] {
        if (m_cb.alertsChanged) m_cb.alertsChanged(0);
    });
}

void SimMotor::reset() {
    m_enableRequest = false;
    m_enableTimerS = 0;
    if (m_enabled) setEnabled(false);
    if (m_stimGen.running()) m_stimGen.abort();
    if (m_homingPhase != HomingPhase::Off) finishHoming(false);
    m_homed = false;
    m_eStopped = false;
    m_moveLocked = false;
    m_triggeredMove = {};
    clearAlerts();
    resetServoAtRest();
}

// ---------------------------------------------------------------- motion

void SimMotor::resetServoAtRest() {
    m_measFine = m_measPrev = encoderFine();
    m_velS = 0;
    m_profile.reset(m_measFine);
    m_stimOffset = 0;
    m_integrator = 0;
    m_currentIntegrator = 0;
    m_cmdPos = m_cmdPrev = m_measFine;
    m_cmdVelS = m_cmdAccS = m_cmdJerkS = 0;
    m_tauCmd = m_tauApplied = 0;
    m_velocityMove = false;
    m_settledS = kSettleTimeS;
}

void SimMotor::setMoveAccel(double v) {
    m_moveAccel = std::abs(v);
    slot(159) = m_moveAccel;
}

void SimMotor::setPosnMoveVel(double v) {
    m_posnMoveVel = std::abs(v);
    slot(161) = m_posnMoveVel;
}

inline bool SimMotor::softLimitsOn() const {
    return ((m_lp.limitCfg >> kLimitModeShift) & 0xF) & 4;
}

SimMotor::MoveResult SimMotor::checkMove(double target, int direction) const {
    if (!m_enabled) return MoveResult::NotEnabled;
    if (m_eStopped || m_moveLocked) return MoveResult::EStopped;
    if (!std::isfinite(target)) return MoveResult::Invalid;
    if (m_homingPhase != HomingPhase::Off) return MoveResult::BufferFull;
    if (softLimitsOn()) {
        // A target beyond a limit is refused, unless the motor already stands beyond it (a stop
        // at the limit comes to rest past it) and the motion leads back towards the range.
        const double lo = m_lp.softLo;
        const double hi = m_lp.softHi;
        const double from = m_profile.rawPosition();
        if (target > hi && !(from > hi && direction < 0)) return MoveResult::OutOfRange;
        if (target < lo && !(from < lo && direction > 0)) return MoveResult::OutOfRange;
    }
    return MoveResult::Ok;
}

SimMotor::MoveResult SimMotor::movePosn(double target, int mode) {
    if (mode < MoveAbsolute || mode > MoveTriggeredRelative) return MoveResult::Invalid;
    const bool relative = mode & MoveRelative;
    if (mode & MoveTriggered) {
        // Loaded now, started by the edge of a trigger input (step()); checked again then.
        const double dest = relative ? m_profile.rawPosition() + target : target;
        const MoveResult r = checkMove(dest, sgn(dest - m_profile.rawPosition()));
        if (r != MoveResult::Ok) return r;
        m_triggeredMove = TriggeredMove{true, target, relative};
        return MoveResult::Ok;
    }
    return startPositionMove(target, relative);
}

SimMotor::MoveResult SimMotor::startPositionMove(double target, bool relative) {
    const double base =
        m_profile.mode() == MotionProfile::Mode::Position ? m_profile.target() : m_profile.rawPosition();
    const double dest = relative ? base + target : target;
    const MoveResult r = checkMove(dest, sgn(dest - m_profile.rawPosition()));
    if (r != MoveResult::Ok) return r;
    if (m_stimGen.running()) m_stimGen.abort();
    const double vmax = std::min(m_posnMoveVel, m_lp.vmax > 0 ? m_lp.vmax : m_posnMoveVel);
    m_profile.startPosition(dest, vmax, m_moveAccel, m_moveAccel);
    m_activeDecel = m_moveAccel;
    m_velocityMove = false;
    m_settledS = 0;
    const int dir = sgn(dest - m_profile.rawPosition());
    if (dir != 0) m_lastDir = dir;
    m_pendingEvents |= SimAcquisition::EventMoveStart |
                       (dir >= 0 ? SimAcquisition::EventPositiveEdge : SimAcquisition::EventNegativeEdge);
    return MoveResult::Ok;
}

SimMotor::MoveResult SimMotor::moveVelocity(double velocity) {
    if (!std::isfinite(velocity)) return checkMove(velocity, 0);
    const MoveResult r = checkMove(m_profile.rawPosition(), sgn(velocity));
    if (r != MoveResult::Ok) return r;
    // Beyond a software limit only a jog back towards the range starts.
    if (softLimitsOn() && ((m_profile.rawPosition() >= m_lp.softHi && velocity > 0) ||
                           (m_profile.rawPosition() <= m_lp.softLo && velocity < 0)))
        return MoveResult::OutOfRange;
    if (m_stimGen.running()) m_stimGen.abort();
    const double vmax = m_lp.vmax;
    const double v = vmax > 0 ? std::clamp(velocity, -vmax, vmax) : velocity;
    m_profile.startVelocity(v, m_moveAccel);
    m_jogDecel = m_moveDecel > 0 ? m_moveDecel : m_moveAccel;
    m_activeDecel = m_moveAccel;
    m_velocityMove = true;
    m_settledS = 0;
    if (v != 0) m_lastDir = sgn(v);
    m_pendingEvents |= SimAcquisition::EventMoveStart |
                       (v >= 0 ? SimAcquisition::EventPositiveEdge : SimAcquisition::EventNegativeEdge);
    return MoveResult::Ok;
}

void SimMotor::stopGenerator() {
    if (m_stimGen.running()) m_stimGen.abort();
}

void SimMotor::abruptStop() {
    stopGenerator();
    if (m_torqueStim) stimTorque(false, 0);
    stimEnded();
    m_profile.stopAbrupt();
    m_velocityMove = false;
    if (m_homingPhase != HomingPhase::Off) finishHoming(false);
}

void SimMotor::rampStop(double dec) {
    stopGenerator();
    if (m_torqueStim) stimTorque(false, 0);
    stimEnded();
    if (dec <= 0) {
        m_profile.stopAbrupt();
    } else {
        m_profile.stopRamp(dec);
    }
    m_velocityMove = false;
}

void SimMotor::nodeStop(int code) {
    // Every stop also drops a triggered move that still waits; the clear does not.
    if (code != StopClear) m_triggeredMove = {};
    switch (code) {
    case StopCancelHoming:
        if (m_homingPhase != HomingPhase::Off) {
            rampStop(std::abs(param(344)));
            finishHoming(false);
        }
        break;
    case StopEStop:
        abruptStop();
        m_eStopped = true;
        break;
    case StopEStopAll:
        rampStop(m_lp.eStopDecel);
        if (m_homingPhase != HomingPhase::Off) finishHoming(false);
        m_eStopped = true;
        break;
    case StopNow:
        abruptStop();
        break;
    case StopJogEnd:
        rampStop(m_velocityMove ? m_jogDecel : m_activeDecel);
        break;
    case StopHomingInput:
        rampStop(m_activeDecel);
        if (m_homingPhase != HomingPhase::Off) m_homingPhase = HomingPhase::Off;
        break;
    case StopClear:
        m_eStopped = false;
        m_moveLocked = false;
        if (m_alerts & AlertUserStop) {
            m_alerts &= ~static_cast<std::uint32_t>(AlertUserStop);
            const std::uint32_t now = m_alerts;
            post([this, now] {
                if (m_cb.alertsChanged) m_cb.alertsChanged(now);
            });
        }
        break;
    default: {
        // Other codes follow the node-stop settings: style 0 abrupt, 1 ramp at the E-stop rate,
        // otherwise ramp at the active deceleration; "Move Lock" latches until 248.
        const int cfg = intParam(186);
        const int style = cfg & 7;
        if (style == 0)
            abruptStop();
        else
            rampStop(style == 1 ? m_lp.eStopDecel : m_activeDecel);
        if (m_homingPhase != HomingPhase::Off) finishHoming(false);
        if (cfg & 8) {
            m_moveLocked = true;
            raiseAlert(AlertUserStop);
        }
        break;
    }
    }
}

inline bool SimMotor::torqueConditionHolds(int conditions) const {
    return conditions != 0 && anyTorqueCondition(static_cast<unsigned>(conditions));
}

bool SimMotor::anyTorqueCondition(unsigned c) const {
    if (((c & kTrqCondInputAOn) && m_lineLevel[1]) || ((c & kTrqCondInputAOff) && !m_lineLevel[1]) ||
        ((c & kTrqCondInputBOn) && m_lineLevel[2]) || ((c & kTrqCondInputBOff) && !m_lineLevel[2]))
        return true;
    const bool done = moveIsDone();
    if ((c & kTrqCondMoveDone) && done) return true;
    const double cmd = m_profile.rawPosition();
    if ((c & kTrqCondAfterStart) && !done && std::abs(cmd - m_moveStartPos) >= std::abs(stored(217)))
        return true;
    if ((c & kTrqCondBeforeEnd) && !done && m_profile.mode() == MotionProfile::Mode::Position &&
        std::abs(m_profile.target() - cmd) <= std::abs(stored(218)))
        return true;
    if (c & kTrqCondPosition) {
        const double at = stored(219);
        const double pos = position();
        const bool atOrBelow = static_cast<unsigned>(intParam(550)) & kTrqCondPositionAtOrBelow;
        if (atOrBelow ? pos <= at : pos > at) return true;
    }
    return false;
}

void SimMotor::inputNodeStop() {
    const int cfg = intParam(186);
    nodeStop(-1); // the node-stop settings decide the style and the move lock
    if (cfg & 16) {
        m_enableRequest = false;
        setEnabled(false);
    }
}

bool SimMotor::moveIsSettled() const {
    return moveIsDone() && m_settledS >= kSettleTimeS;
}

bool SimMotor::motionComplete() const {
    if (m_velocityMove) return m_profile.atSpeed();
    return moveIsDone();
}

void SimMotor::addToPosition(double delta) {
    if (!std::isfinite(delta)) return;
    m_posOffset += delta;
    m_profile.shift(delta);
    m_cmdPos += delta;
    m_cmdPrev += delta;
    m_measFine += delta;
    m_measPrev += delta;
    m_holdPos += delta;
}

// ---------------------------------------------------------------- generator hooks

SimMotor::MoveResult SimMotor::stimReady() const {
    if (!m_enabled) return MoveResult::NotEnabled;
    if (m_eStopped || m_moveLocked) return MoveResult::EStopped;
    if (m_homingPhase != HomingPhase::Off) return MoveResult::BufferFull;
    return MoveResult::Ok;
}

void SimMotor::stimStep(double counts) {
    // A step moves the command at once, without profile and without feed-forward.
    m_profile.shift(counts);
    m_cmdPrev += counts;
    m_velocityMove = false;
    m_settledS = 0;
    const int dir = sgn(counts);
    if (dir != 0) m_lastDir = dir;
    m_pendingEvents |= SimAcquisition::EventMoveStart |
                       (dir >= 0 ? SimAcquisition::EventPositiveEdge : SimAcquisition::EventNegativeEdge);
}

void SimMotor::stimPositionOffset(double counts) {
    m_stimOffset = counts;
}

SimMotor::MoveResult SimMotor::stimMove(double distance, double vel, double acc) {
    const double base =
        m_profile.mode() == MotionProfile::Mode::Position ? m_profile.target() : m_profile.rawPosition();
    const MoveResult r = checkMove(base + distance, sgn(base + distance - m_profile.rawPosition()));
    if (r != MoveResult::Ok) return r;
    const double vmax = m_lp.vmax > 0 ? std::min(std::abs(vel), m_lp.vmax) : std::abs(vel);
    m_profile.startPosition(base + distance, vmax, acc, acc);
    m_activeDecel = std::abs(acc);
    m_velocityMove = false;
    m_settledS = 0;
    const int dir = sgn(distance);
    if (dir != 0) m_lastDir = dir;
    m_pendingEvents |= SimAcquisition::EventMoveStart |
                       (dir >= 0 ? SimAcquisition::EventPositiveEdge : SimAcquisition::EventNegativeEdge);
    return MoveResult::Ok;
}

void SimMotor::stimVelocity(double vel, double acc, bool startEvent) {
    const double vmax = m_lp.vmax;
    const double v = vmax > 0 ? std::clamp(vel, -vmax, vmax) : vel;
    m_profile.startVelocity(v, acc);
    m_activeDecel = std::abs(acc);
    if (startEvent) {
        if (v != 0) m_lastDir = sgn(v);
        m_pendingEvents |= SimAcquisition::EventMoveStart |
                           (v >= 0 ? SimAcquisition::EventPositiveEdge : SimAcquisition::EventNegativeEdge);
    }
}

void SimMotor::stimTorque(bool on, double pct) {
    if (on) {
        if (!m_torqueStim) {
            m_holdPos = m_measFine;
            m_holdI = 0;
            m_holdSum = 0;
            m_holdCount = 0;
            m_holdPrevMean = m_measFine;
            m_pendingEvents |= SimAcquisition::EventMoveStart;
        }
        if (sgn(pct) != sgn(m_torqueStimPct) || !m_torqueStim)
            m_pendingEvents |=
                pct >= 0 ? SimAcquisition::EventPositiveEdge : SimAcquisition::EventNegativeEdge;
        m_torqueStim = true;
        m_torqueStimPct = pct;
    } else if (m_torqueStim) {
        m_torqueStim = false;
        m_torqueStimPct = 0;
        // the position loop takes over where the shaft is
        m_profile.reset(m_measFine);
        m_cmdPos = m_cmdPrev = m_measFine;
        m_integrator = 0;
    }
}

double SimMotor::torqueHoldRatio(double amplitudePct, double cycleS) {
    // The shaft's mean position over the cycle that has just ended, and its mean velocity from the
    // mean of the cycle before: the wave's own swing cancels out of both.
    const double mean = m_holdCount > 0 ? m_holdSum / m_holdCount : m_measFine;
    const double vel = cycleS > 0 ? (mean - m_holdPrevMean) / cycleS : 0.0; // counts/s
    m_holdPrevMean = mean;
    m_holdSum = 0;
    m_holdCount = 0;
    // A slow PID (2 Hz, slower for long cycles) on the mean position asks for a mean torque ...
    const double w = std::min(2.0 * kPi * 2.0, 0.5 / std::max(cycleS, 1e-3));
    const double j = m_plant.totalInertia() / m_plant.peakTorque() / m_plant.countsPerRad();
    const double e = m_holdPos - mean;
    m_holdI = std::clamp(m_holdI + j * w * w * (w / 4) * e * cycleS, -1.0, 1.0);
    const double a = amplitudePct / 100.0;
    const double hold =
        std::clamp(j * (w * w * e - 2 * w * vel) + m_holdI, -0.8 * std::abs(a), 0.8 * std::abs(a));
    // ... which the wave gives by the length of its first level against the second:
    // a (t1 - t2) / (t1 + t2) = hold.
    if (a == 0) return 1.0;
    return (a + hold) / (a - hold);
}

void SimMotor::stimEnded() {
    if (m_stimOffset != 0) {
        m_profile.shift(m_stimOffset);
        m_stimOffset = 0;
    }
}

// ---------------------------------------------------------------- inputs and homing

void SimMotor::setInputLine(int line, bool on) {
    if (line == 1 || line == 2) m_lineExternal[line] = on;
}

void SimMotor::turnByHand(double counts) {
    if (m_enabled || !std::isfinite(counts) || counts == 0) return;
    const double rad = counts / m_plant.countsPerRad();
    m_thM += rad;
    m_thL += rad;
    post([this] {
        if (m_cb.motionDetected) m_cb.motionDetected();
    });
}

bool SimMotor::lineLevel(int line) const {
    return m_lineLevel[line];
}

inline bool SimMotor::sourceActive(double sources) const {
    const unsigned s = static_cast<unsigned>(roundFast(sources));
    return ((s & kSourceInputA) && m_lineLevel[1]) || ((s & kSourceNotInputA) && !m_lineLevel[1]) ||
           ((s & kSourceInputB) && m_lineLevel[2]) || ((s & kSourceNotInputB) && !m_lineLevel[2]);
}

inline void SimMotor::inputEdges(unsigned events) {
    constexpr unsigned kInputEvents = SimAcquisition::EventInputAOn | SimAcquisition::EventInputAOff |
                                      SimAcquisition::EventInputBOn | SimAcquisition::EventInputBOff;
    if (!(events & kInputEvents) && !(m_lp.inputActions & kInputActionTrigger)) {
        m_triggerActive = false;
        return;
    }
    // Position capture is always on: each input's edge that P170 selects stores the position.
    static constexpr struct {
        int line;
        unsigned onEvent, offEvent, onBit;
    } lines[] = {{1, SimAcquisition::EventInputAOn, SimAcquisition::EventInputAOff, kCaptureOnInputAOn},
                 {2, SimAcquisition::EventInputBOn, SimAcquisition::EventInputBOff, kCaptureOnInputBOn}};
    for (const auto& l : lines) {
        const unsigned edge = (m_lp.homingCfg & l.onBit) ? l.onEvent : l.offEvent;
        if (events & edge) {
            m_capturedPos[l.line] = position();
            ++m_captureCount[l.line];
        }
    }
    // A trigger input: the sample in which a P395 source becomes active (with P390 "Trigger")
    // starts the loaded triggered-type move.
    const bool trigger = (m_lp.inputActions & kInputActionTrigger) && sourceActive(m_lp.triggerSources);
    const bool edge = trigger && !m_triggerActive;
    m_triggerActive = trigger;
    if (!edge) return;
    ++m_triggerCount;
    if (!m_triggeredMove.loaded) return;
    const TriggeredMove move = m_triggeredMove;
    m_triggeredMove = {};
    if (startPositionMove(move.target, move.relative) == MoveResult::Ok) m_moveStartPos = m_profile.rawPosition();
}

void SimMotor::finishHoming(bool homed) {
    const bool was = m_homingPhase != HomingPhase::Off;
    m_homingPhase = HomingPhase::Off;
    if (homed) m_homed = true;
    if (!was && !homed) return;
    const bool h = m_homed;
    post([this, h] {
        if (m_cb.homingChanged) m_cb.homingChanged(false, h);
    });
}

void SimMotor::updateHoming() {
    if (m_homingPhase == HomingPhase::Off) return;
    const unsigned p171 = m_lp.limitCfg;
    const bool hardStop = m_lp.homingCfg & kHomingTypeHardStop;
    const int dir = (p171 & kHomingDirection) ? -1 : 1;
    const double vel = std::abs(param(246));
    const double acc = std::abs(param(344));
    switch (m_homingPhase) {
    case HomingPhase::LeaveTarget:
        if (!sourceActive(m_lp.homeSources)) {
            m_homingPhase = HomingPhase::Seek;
            m_profile.startVelocity(dir * vel, acc);
        }
        break;
    case HomingPhase::Seek: {
        bool found = false;
        if (hardStop) {
            if (m_trqSat && std::abs(m_velS / m_periodS) < 0.05 * std::max(vel, 1.0))
                m_hardStopS += m_periodS;
            else if (m_hardStopS < 1.0)
                m_hardStopS = 0;
            found = m_hardStopS >= 0.01;
        } else {
            found = sourceActive(m_lp.homeSources);
        }
        if (found) {
            double offset = std::round(param(258));
            if (!(p171 & kHomingDirection)) offset = -offset;
            if (!hardStop && (p171 & kHomingOffsetDirection)) offset = -offset;
            // The command restarts from the shaft; the found position becomes -offset.
            m_profile.reset(m_measFine);
            m_cmdPos = m_cmdPrev = m_measFine;
            m_integrator = 0;
            addToPosition(-position() - offset);
            m_profile.startPosition(0, std::max(vel, 1.0), std::max(acc, 1.0), std::max(acc, 1.0));
            m_activeDecel = acc;
            m_homingPhase = HomingPhase::Offset;
        }
        break;
    }
    case HomingPhase::Offset:
        if (m_profile.isDone()) finishHoming(true);
        break;
    case HomingPhase::Off:
        break;
    }
}

// ---------------------------------------------------------------- the servo sample

inline double SimMotor::encoderFine() const {
    const double steps = floorFast(m_thM * m_countsPerRad * m_encoderSub);
    return (m_invEncoderSub != 0 ? steps * m_invEncoderSub : steps / m_encoderSub) + m_posOffset;
}

double SimMotor::position() const {
    return floorFast(m_thM * m_countsPerRad) + m_posOffset;
}

inline double SimMotor::stiffness() const {
    if (m_plant.stiffnessVariation == 0) return m_plant.couplingStiffness;
    const double period = std::max(1e-6, m_plant.stiffnessPeriodRevs);
    return m_plant.couplingStiffness * (1.0 + m_plant.stiffnessVariation * std::sin(m_thM / period));
}

[[gnu::always_inline]] inline void SimMotor::servo() {
    const double T = m_periodS;
    const double cmdSmooth = m_profile.position() + m_stimOffset;
    // command derivatives (per sample) from the smooth part only
    const double v = cmdSmooth - m_cmdPrev;
    const double a = v - m_cmdVelS;
    m_cmdJerkS = a - m_cmdAccS;
    m_cmdAccS = a;
    m_cmdVelS = v;
    m_cmdPrev = cmdSmooth;
    m_cmdPos = cmdSmooth;

    if (!m_enabled) {
        m_cmdPos = m_cmdPrev = m_measFine;
        m_cmdVelS = m_cmdAccS = m_cmdJerkS = 0;
        m_tauCmd = 0;
        m_trqSat = false;
        return;
    }

    const unsigned p286 = m_lp.voltsQCfg;
    if (p286 & kVoltsQMode) {
        // open loop: the current loop is bypassed; the command follows the shaft
        const double vel = m_velS;
        if (((p286 & kVoltsQStopPositive) && vel > 0) || ((p286 & kVoltsQStopNegative) && vel < 0)) {
            // The drive leaves the mode by itself: its mode bit reads 0 from here on, so whoever
            // drives the ramp sees the stop even where the shaft then creeps back to rest.
            m_lp.voltsQCfg = p286 & ~kVoltsQMode;
            slot(286) = m_lp.voltsQCfg;
            resetServoAtRest();
        } else {
            m_profile.reset(m_measFine);
            m_cmdPos = m_cmdPrev = m_measFine;
            m_cmdVelS = m_cmdAccS = m_cmdJerkS = 0;
            m_tauCmd = 0;
            m_trqSat = false;
            return;
        }
    }

    double limit = m_g.trqLimPct / 100.0;
    if (m_homingPhase == HomingPhase::Seek && (m_lp.homingCfg & kHomingTypeHardStop))
        limit = std::min(limit, m_lp.hardStopTrqPct / 100.0);
    const double bias = m_g.peakA != 0 ? m_g.biasA / m_g.peakA : 0.0;

    double tau = 0;
    if (m_torqueStim) {
        // torque square wave: exactly +-amplitude (no bias); the generator keeps the shaft from
        // wandering off by the share of each period it spends at either level
        tau = m_torqueStimPct / 100.0;
        m_cmdPos = m_measFine;
    } else {
        const double e = cmdSmooth - m_measFine;
        double kp = m_g.kp, ki = m_g.ki;
        if (!(m_lp.tuneCfg & kDisableNonLinearGains)) {
            const double x = std::clamp((std::abs(e) - kZeroErrorWindow) / kZeroErrorWindow, 0.0, 1.0);
            kp = m_g.kp0 + (m_g.kp - m_g.kp0) * x;
            ki = m_g.ki0 + (m_g.ki - m_g.ki0) * x;
        }
        // fine tuning trims the proportional position gain and the velocity gain together
        const double fine = m_lp.fineTuneScale;
        kp *= fine;
        const double vmaxS = m_lp.vmax * T;
        // integrator with the anti-overshoot term. While the torque saturates in the direction of the
        // error the whole integrator holds (clamping anti-windup): it gathers nothing, and Knv takes
        // nothing off for the travel the saturated torque makes, so what Knv takes back balances what
        // Ki gathered whether or not the step saturates. A zero integral gain holds the integrator
        // as it is, anti-overshoot term and all (the tuner sets Ki-out to 0 to take the integrator
        // out of a measurement).
        const bool windup = m_trqSat && sgn(m_tauCmd) == sgn(e);
        if (ki != 0 && !windup) m_integrator += ki * e - m_g.knv * (m_velS - m_cmdVelS) * kKnvScale;
        if (vmaxS > 0) m_integrator = std::clamp(m_integrator, -kPosScale * vmaxS, kPosScale * vmaxS);
        // the velocity loop is fed the commanded velocity; Kfv only trims it for viscous friction
        double u = (kp * e + m_integrator) / kPosScale + m_cmdVelS;
        if (vmaxS > 0) u = std::clamp(u, -vmaxS, vmaxS);
        tau = (fine * m_g.kv * (u - m_velS) + kVelTrimScale * m_g.kfv * m_cmdVelS + kFeedForwardScale * m_g.kfa * m_cmdAccS +
               kFeedForwardScale * m_g.kfj * m_cmdJerkS) /
                  kTorqueScale +
              bias;
    }
    // Conditional torque limits of the inputs: 564 limits CCW (+) torque to 81,
    // 565 limits CW (-) torque to 80, while an input condition holds.
    double posLimit = limit, negLimit = limit;
    if (torqueConditionHolds(m_lp.ccwTrqConditions))
        posLimit = std::min(posLimit, std::clamp(m_lp.ccwTrqLimitPct, 0.0, 100.0) / 100.0);
    if (torqueConditionHolds(m_lp.cwTrqConditions))
        negLimit = std::min(negLimit, std::clamp(m_lp.cwTrqLimitPct, 0.0, 100.0) / 100.0);
    m_trqSat = tau > posLimit || tau < -negLimit;
    m_tauCmd = std::clamp(tau, -negLimit, posLimit);
}

[[gnu::always_inline]] inline void SimMotor::plantStep() {
    const MotorPlant& p = m_plant;
    const double ke = m_torqueConstant;
    const double kt = ke;

    // current loop (once per sample, on the torque computed one sample earlier)
    m_busV = p.busVoltageV + p.busNoiseV * m_noise.gauss();
    m_busFiltered += m_busFilterAlpha * (m_busV - m_busFiltered);
    const double vmax = std::max(p.busVoltageV, 0.0);
    const unsigned p286 = m_lp.voltsQCfg;
    bool coast = false;
    if (m_enabled && (p286 & kVoltsQMode)) {
        m_voltage = std::clamp(m_lp.voltsQPct / 100.0 * p.busVoltageV, -vmax, vmax);
        m_voltSat = false;
    } else if (m_enabled) {
        const double iCmd = m_tauApplied * p.peakCurrentA;
        const double kip = std::max(0.0, m_g.kip);
        const double f = currentLoopScale(kip);
        const double kpI = currentLoopProportional(kip) * kCurrentKpScale;
        const double kiI = f * std::max(0.0, m_g.kii) * kCurrentKiScale;
        const double err = iCmd - m_currentMeas;
        const double v = kpI * (m_g.kr * iCmd - m_currentMeas) + m_currentIntegrator;
        m_voltSat = std::abs(v) > vmax;
        if (!(m_voltSat && sgn(err) == sgn(v))) m_currentIntegrator += kiI * err;
        m_currentIntegrator = std::clamp(m_currentIntegrator, -vmax, vmax);
        m_voltage = std::clamp(v, -vmax, vmax);
    } else {
        // disabled: winding shorted (dynamic brake) or open (coast)
        const int behavior = (m_lp.limitCfg >> kDisableBehaviorShift) & 3;
        coast = behavior == 2;
        m_voltage = 0;
        m_voltSat = false;
    }
    // the torque command through the drive's filter, applied in the next sample; a torque square
    // wave (the current loop's own test) goes to the current loop as it is
    m_tauApplied = m_torqueStim ? m_tauCmd : m_tauApplied + m_torqueFilterAlpha * (m_tauCmd - m_tauApplied);

    const double h = m_substepS;
    const double decay = m_currentDecay;
    const double disturbance = m_torqueNoiseScale * m_noise.gauss();
    const bool twoMass = p.couplingStiffness > 0;
    const double k = twoMass ? stiffness() : 0.0;
    const double jEff = m_jEff;
    const double c = !twoMass                        ? 0.0
                     : p.stiffnessVariation == 0 ? m_couplingDamping
                                                 : 2.0 * p.couplingDampingRatio * std::sqrt(std::max(k, 0.0) / jEff) * jEff;
    const double cpr = m_countsPerRad;
    const double hOverJ = twoMass ? m_hOverJMotor : m_hOverJRigid;
    const double invR = m_invResistance;
    const double brake = m_enabled ? 0.0 : servo::holdingBrakeTorque(p);
    const double staticFr = p.staticFriction + brake;
    const double coulombFr = p.coulombFriction + brake;
    const bool hardStops = m_hardStops;

    for (int s = 0; s < m_substeps; ++s) {
        // electrical
        if (coast) {
            m_current = 0;
        } else {
            const double target = (m_voltage - ke * m_wM) * invR;
            m_current = target + (m_current - target) * decay;
        }
        const double te = kt * m_current * m_commutationCos;
        // hard stops act on the shaft (absolute encoder counts)
        double ths = 0;
        if (hardStops) {
            const double posAbs = m_thM * cpr;
            if (posAbs > p.hardStopPos)
                ths = -p.hardStopStiffness * (posAbs - p.hardStopPos) / cpr - 0.05 * m_wM;
            else if (posAbs < p.hardStopNeg)
                ths = -p.hardStopStiffness * (posAbs - p.hardStopNeg) / cpr - 0.05 * m_wM;
        }
        double coupling = 0;
        if (twoMass) coupling = k * (m_thM - m_thL) + c * (m_wM - m_wL);
        double force = te + disturbance + ths - p.viscousFriction * m_wM - coupling;
        if (!twoMass) force -= p.loadTorque;
        // static and sliding friction on the motor (the holding brake adds to both while it is engaged)
        double w = m_wM;
        if (std::abs(w) < kStickVelocity && std::abs(force) <= staticFr) {
            w = 0;
        } else {
            const double fr = coulombFr * (std::abs(w) >= kStickVelocity ? sgn(w) : sgn(force));
            const double nw = w + hOverJ * (force - fr);
            w = (sgn(nw) != sgn(w) && w != 0 && std::abs(force) <= staticFr) ? 0.0 : nw;
        }
        m_wM = w;
        m_thM += h * m_wM;
        if (twoMass) {
            m_wL += m_hOverJLoad * (coupling - p.loadTorque);
            m_thL += h * m_wL;
        } else {
            m_wL = m_wM;
            m_thL = m_thM;
        }
    }
    m_currentMeas = m_current + m_currentNoiseScale * m_noise.gauss();
}

inline unsigned SimMotor::recordEvents() {
    unsigned ev = m_pendingEvents;
    m_pendingEvents = 0;
    // input lines: software override, else outside level or the scenario's sensors
    const bool software = (m_lp.softInputCfg & kSoftwareInputs) == kSoftwareInputs;
    // the usual sample: the lines follow their outside levels, which have not changed
    if (!software && !m_plantSensors && m_lineExternal[1] == m_lineLevel[1] && m_lineExternal[2] == m_lineLevel[2])
        return ev;
    const unsigned soft = m_lp.softInputs;
    const double posAbs = m_plantSensors ? m_thM * m_countsPerRad : 0.0;
    for (int line = 1; line <= 2; ++line) {
        bool level;
        if (software) {
            level = soft & (1u << (line - 1));
        } else {
            level = m_lineExternal[line];
            if (m_plantSensors) {
                if (m_plant.homeSensorLine == line && posAbs >= m_plant.homeSensorFrom &&
                    posAbs <= m_plant.homeSensorTo)
                    level = true;
                if (m_plant.posLimitLine == line && posAbs >= m_plant.posLimitAt) level = true;
                if (m_plant.negLimitLine == line && posAbs <= m_plant.negLimitAt) level = true;
            }
        }
        if (level != m_lineLevel[line]) {
            if (line == 1)
                ev |= level ? SimAcquisition::EventInputAOn : SimAcquisition::EventInputAOff;
            else
                ev |= level ? SimAcquisition::EventInputBOn : SimAcquisition::EventInputBOff;
            m_lineLevel[line] = level;
        }
    }
    return ev;
}

double SimMotor::monitorVariable(int number) const {
    return variableValue(number);
}

inline double SimMotor::variableValue(int number) const {
    switch (number) {
    case SimMonitor::CommandedPosition:
        return m_cmdPos;
    case SimMonitor::MeasuredPosition:
        return position();
    case SimMonitor::MeasuredVelocity:
        return m_velS / m_periodS;
    case SimMonitor::CommandedVelocity:
        return m_cmdVelS / m_periodS;
    case SimMonitor::TorqueCommand:
        return m_tauCmd * 100.0;
    case SimMonitor::RunoutError: {
        const double th = 2.0 * m_thM;
        return m_plant.runoutAmplitude * std::cos(th + m_plant.runoutPhaseRad) -
               m_lp.runoutAmp * std::cos(th + m_lp.runoutCorrRad);
    }
    case SimMonitor::CommutationError:
        return 50.0 * m_commutationSin * sgn(m_velS) + 2.0;
    case SimMonitor::BusCurrent:
        return m_busV != 0 ? m_voltage * m_current / m_busV : 0.0;
    case SimMonitor::TrackingError:
        return (m_cmdPos - m_measFine) * m_lastDir;
    case SimMonitor::MeasuredTorque:
        return m_currentMeas / m_plant.peakCurrentA * 100.0;
    default:
        return 0;
    }
}

[[gnu::always_inline]] inline void SimMotor::buildRecord(unsigned events) {
    const int var = m_monitor.variableNumber();
    double value = variableValue(var);
    if (var == SimMonitor::RunoutError || var == SimMonitor::CommutationError)
        value += 0.05 * m_noise.gauss();
    m_monitor.update(value, m_periodS);

    // built in place: the record of the last sample
    AcqSampleRec& r = m_lastRec;
    r = AcqSampleRec{};
    r.channel0 = m_monitor.channel0();
    if (m_monitor.fromTrigger() && m_monitor.gainUsable()) {
        // The engine re-bases a position on its value at the trigger.
        r.channel2 = static_cast<float>(m_monitor.value());
        r.channel3 = static_cast<float>(m_monitor.gain());
    }
    const int inputs = (m_enabled ? AcqInputEnable : 0) | (m_lineLevel[1] ? AcqInputA : 0) |
                       (m_lineLevel[2] ? AcqInputB : 0);
    r.channel1 = static_cast<float>(inputs);

    const bool moving = !moveIsDone();
    int move = MoveStateIdle;
    if (moving)
        move = m_profile.direction() < 0 ? MoveStateNegative : MoveStatePositive;
    else if (m_enabled)
        move = MoveStateDone;
    if (move != MoveStateIdle && std::abs(m_cmdPos - m_measFine) >= m_lp.inRangeWindow)
        move += MoveStateNotInRange;
    r.moveState = move;

    int drive = DriveStateOk;
    const bool limitSensors = (m_lp.limitCfg >> kLimitModeShift) & 1;
    if (!m_enabled)
        drive = (m_alerts & ShutdownAlerts) ? DriveStateShutdown : DriveStateDisabled;
    else if (m_trqSat && m_voltSat)
        drive = DriveStateTorqueAndVoltageSat;
    else if (m_trqSat)
        drive = (m_homingPhase == HomingPhase::Seek) ? DriveStateHardStopHome : DriveStateTorqueSat;
    else if (m_voltSat)
        drive = DriveStateVoltageSat;
    else if (m_overspeed)
        drive = DriveStateOverspeed;
    else if (limitSensors && sourceActive(m_lp.posLimitSources))
        drive = DriveStatePositiveLimit;
    else if (limitSensors && sourceActive(m_lp.negLimitSources))
        drive = DriveStateNegativeLimit;
    else if (m_eStopped || m_moveLocked)
        drive = DriveStateShutdown;
    r.driveState = drive;
    r.channel0Valid = -1;
    m_acq.sample(r, events);
}

void SimMotor::commutationEvents(double absCounts) {
    const double countsPerCycle = m_countsPerCycle;
    const long long rev = static_cast<long long>(floorFast(absCounts * m_revsPerCount));
    if (rev != m_lastIndexRev) {
        const long long boundary = std::max(rev, m_lastIndexRev);
        m_roPosB = std::floor(static_cast<double>(boundary) * m_plant.countsPerRev + m_posOffset);
        m_lastIndexRev = rev;
    }
    const double offsetDeg = m_plant.commutationOffsetDeg;
    const double elec = absCounts * m_elecDegPerCount + offsetDeg;
    const long long sector = static_cast<long long>(floorFast(elec * (1.0 / 60.0)));
    if (sector != m_lastHallSector) {
        const double edge = static_cast<double>(std::max(sector, m_lastHallSector)) * 60.0;
        m_roPosA = std::floor((edge - offsetDeg) * countsPerCycle / 360.0 + m_posOffset);
        m_roRefAngle = std::fmod(std::fmod(edge, 360.0) + 360.0, 360.0) + m_plant.hallMisalignDeg;
        m_lastHallSector = sector;
    }
    // The span of positions around this one in which neither the revolution nor the sector can
    // change: the samples inside it skip the work above. Its ends keep a margin far above the
    // rounding of the products above, and it is only kept where positions and constants are of
    // a size that makes that margin safe.
    m_commutationLo = std::numeric_limits<double>::infinity();
    m_commutationHi = -std::numeric_limits<double>::infinity();
    const double cpr = m_plant.countsPerRev;
    const double degPerCount = m_elecDegPerCount;
    if (!(std::abs(absCounts) < 1e9 && cpr >= 1 && degPerCount > 0 && std::abs(offsetDeg) < 1e6 &&
          std::isfinite(degPerCount)))
        return;
    const double margin = 1e-3 + 1e-12 * (std::abs(absCounts) + std::abs(offsetDeg) / degPerCount);
    const double r = static_cast<double>(rev), sec = static_cast<double>(sector);
    m_commutationLo = std::max(r * cpr, (sec * 60.0 - offsetDeg) / degPerCount) + margin;
    m_commutationHi = std::min((r + 1.0) * cpr, ((sec + 1.0) * 60.0 - offsetDeg) / degPerCount) - margin;
}

[[gnu::always_inline]] inline void SimMotor::sample() {
    const double T = m_periodS;

    // sensors
    m_measPrev = m_measFine;
    m_measFine = encoderFine();
    m_velS = m_measFine - m_measPrev;
    m_velFiltered += m_velFilterAlpha * (m_velS * m_rateHz - m_velFiltered);
    if (m_torqueStim) {
        m_holdSum += m_measFine;
        ++m_holdCount;
    }
    if (m_pendingEvents & SimAcquisition::EventMoveStart) m_moveStartPos = m_profile.rawPosition();
    unsigned events = recordEvents();
    inputEdges(events);
    // a move the trigger started shows in this sample's record (scope trigger source 2)
    events |= std::exchange(m_pendingEvents, 0u);

    // enabling after the enable delay; a latched shutdown keeps the motor off
    if (m_enableRequest && !m_enabled && !(m_alerts & ShutdownAlerts)) {
        m_enableTimerS += T;
        if (m_enableTimerS >= kEnableDelayS) setEnabled(true);
    }

    // limit switches and software limits stop moves that run into them
    if (m_enabled) {
        const int limitMode = (m_lp.limitCfg >> kLimitModeShift) & 0xF;
        const double cmdVel = m_profile.rawVelocity();
        // A limit that stops a homing move ends the homing without a home (the alert says why).
        if (limitMode & 1) {
            const bool pos = sourceActive(m_lp.posLimitSources), neg = sourceActive(m_lp.negLimitSources);
            if ((pos && cmdVel > 0) || (neg && cmdVel < 0)) {
                rampStop(m_lp.eStopDecel);
                if (m_homingPhase != HomingPhase::Off) finishHoming(false);
                raiseAlert(AlertLimitSwitch);
            }
        }
        // An input set up to stop the node: the edge into its active state stops
        // the motor as 186 says ("Stop Style", "Move Lock", "Disable").
        const bool inputStop = (m_lp.inputActions & 1) && sourceActive(m_lp.stopSources);
        if (inputStop && !m_inputStopActive) inputNodeStop();
        m_inputStopActive = inputStop;
        if (softLimitsOn()) {
            const double lo = m_lp.softLo, hi = m_lp.softHi;
            const double cmd = m_profile.rawPosition();
            if ((cmd > hi && cmdVel > 0) || (cmd < lo && cmdVel < 0)) {
                rampStop(m_lp.eStopDecel);
                if (m_homingPhase != HomingPhase::Off) finishHoming(false);
                raiseAlert(AlertSoftLimit);
            }
        }
        if (m_homingPhase != HomingPhase::Off) updateHoming();
        if (m_stimGen.running()) m_stimGen.step(T);
        m_profile.step(T);
    }

    servo();
    plantStep();

    // status after the sample
    m_overspeed = std::abs(m_velS * m_rateHz) > m_overspeedAbove;
    if (m_enabled) {
        const double e = m_cmdPos - m_measFine;
        double limit = m_lp.trackingLimit;
        if (m_stimGen.running() && m_stimGen.trackingLimit() > 0) limit = m_stimGen.trackingLimit();
        if (limit > 0 && std::abs(e) > limit && !m_torqueStim) raiseAlert(AlertTrackingError);
        if (m_profile.isDone() && std::abs(e) < m_lp.inRangeWindow)
            m_settledS += T;
        else
            m_settledS = 0;
    }

    // thermal level: I^2 in % of the continuous current, fast and slow
    const double i2 = m_current * m_current * m_i2Scale;
    m_rms += (i2 - m_rms) * m_thermalAlpha;
    m_rmsSlow += (i2 - m_rmsSlow) * m_thermalSlowAlpha;
    m_rmsPeak = std::max(m_rmsPeak, m_rms);

    // commutation events: hall edges every 60 electrical degrees and the index once a revolution
    const double absCounts = m_thM * m_countsPerRad;
    if (!(absCounts >= m_commutationLo && absCounts <= m_commutationHi)) commutationEvents(absCounts);

    buildRecord(events);
    ++m_sampleCount;
    if (!m_events.empty() || m_acq.hasPendingEvents()) deliver();
}

void SimMotor::step() {
    sample();
}

void SimMotor::runSamples(long long& done, long long count) {
    while (done < count) {
        ++done;
        sample();
    }
}

void SimMotor::advance(double ms) {
    if (!std::isfinite(ms) || ms <= 0) return;
    const double periodMs = m_periodS * 1000.0;
    double total = ms + m_carryMs;
    const long long n = static_cast<long long>(std::floor(total / periodMs + 1e-9));
    m_carryMs = std::max(0.0, total - static_cast<double>(n) * periodMs);
    long long done = 0;
    runSamples(done, n);
}

// ---------------------------------------------------------------- status

SimMotor::Status SimMotor::status() const {
    Status s;
    s.enableRequest = m_enableRequest;
    s.enabled = m_enabled;
    s.enabling = m_enableRequest && !m_enabled && !(m_alerts & ShutdownAlerts);
    s.eStopped = m_eStopped;
    s.moveLocked = m_moveLocked;
    s.moveDone = moveIsDone();
    s.moveSettled = moveIsSettled();
    s.inMotion = m_enabled && !moveIsDone();
    s.motionComplete = motionComplete();
    s.homing = m_homingPhase != HomingPhase::Off;
    s.homed = m_homed;
    s.atHome = sourceActive(m_lp.homeSources);
    const int limitMode = (m_lp.limitCfg >> kLimitModeShift) & 0xF;
    s.inPositiveLimit = (limitMode & 1) && sourceActive(m_lp.posLimitSources);
    s.inNegativeLimit = (limitMode & 1) && sourceActive(m_lp.negLimitSources);
    s.torqueSaturated = m_trqSat;
    s.voltageSaturated = m_voltSat;
    s.overspeed = m_overspeed;
    s.inputA = m_lineLevel[1];
    s.inputB = m_lineLevel[2];
    s.hardwareEnable = m_hwEnable;
    s.driveHot = driveTempC() > param(461);
    return s;
}

double SimMotor::driveTempC() const {
    return m_plant.ambientC + 0.3 * m_rmsSlow;
}

double SimMotor::statorTempC() const {
    return m_plant.ambientC + 0.6 * m_rmsSlow;
}

} // namespace netlib::sim
