#include "netlib/sim/ParamTable.h"

#include <algorithm>

namespace netlib::sim {

namespace {

constexpr double kLongMax = 2147483647.0;
constexpr double kRegMax = 4294967295.0;
constexpr int RO = -1; // lock column value meaning read-only

ParamDef P(int n, const char* name, const char* units, double def, double min, double max, int lock, bool vol,
           int group) {
    ParamDef d;
    d.number = n;
    d.name = QString::fromUtf8(name);
    d.units = QString::fromUtf8(units);
    d.defaultValue = def;
    d.min = min;
    d.max = max;
    d.readOnly = lock == RO;
    d.lock = lock == RO ? 0 : lock;
    d.isVolatile = vol;
    d.group = group;
    return d;
}

/// A register: unsigned 32-bit value with named fields.
ParamDef R(int n, const char* name, double def, int lock, bool vol, int group, QList<FieldDef> fields) {
    ParamDef d = P(n, name, "", def, 0, kRegMax, lock, vol, group);
    d.fields = std::move(fields);
    return d;
}

FieldDef F(const char* name, int pos, int width = 1, const char* explanation = "",
           QList<QPair<int, QString>> names = {}) {
    return FieldDef{QString::fromUtf8(name), pos, width, QString::fromUtf8(explanation), std::move(names)};
}

ParamDef velocity(ParamDef d) {
    d.velocity = true;
    return d;
}

QList<FieldDef> sourceFields() {
    return {F("Input A", 6), F("Not Input A", 7), F("Input B", 8), F("Not Input B", 9)};
}

QList<FieldDef> inputFuncFields() {
    QList<FieldDef> list;
    const struct {
        const char* what;
        int bit;
    } funcs[] = {{"as Enable", 2},          {"as Trigger", 4},      {"as Node Stop", 5},
                 {"as Timer Reset", 6},     {"as Attention", 7},    {"as Home Sensor", 11},
                 {"as Torque Limiter", 12}, {"as Limit Sensor", 14}};
    for (const char* input : {"Input A", "Input B"}) {
        const int offset = QByteArray(input) == "Input A" ? 0 : 16;
        for (const auto& f : funcs)
            list.append(FieldDef{QStringLiteral("%1 %2").arg(QLatin1String(input), QLatin1String(f.what)),
                                 f.bit + offset,
                                 1,
                                 {},
                                 {}});
    }
    return list;
}

std::vector<ParamDef> buildMotorTable() {
    std::vector<ParamDef> t;
    // Tuning gains.
    t.push_back(P(1, "Kv", "", 10000, 0, 65535, 2, false, 2));
    t.push_back(P(4, "Kfv", "", 0, 0, 65535, 2, false, 2));
    t.push_back(P(5, "Kfa", "", 0, 0, 1000000, 2, false, 2));
    t.push_back(P(6, "Kfj", "", 0, 0, 1200000, 2, false, 2));
    t.push_back(P(7, "Kip", "", 1000, 0, 32767, 2, false, 2));
    t.push_back(P(8, "Kii", "", 100, 0, 32767, 2, false, 2));
    t.push_back(P(10, "Knv", "", 10000, 0, 1000000, 2, false, 2));
    {
        ParamDef d = P(13, "TrqLim", "%", 100, 0, 100, 2, false, 3);
        d.displayUnits = QStringLiteral("%");
        t.push_back(d);
    }
    t.push_back(P(14, "SampleRate", "Hz", 8000, 0, 100000, RO, false, 10));
    t.push_back(P(16, "RO", "deg", 0, -359, 359, 2, false, 10));
    t.push_back(P(17, "InputRes", "counts/rev", 8000, 1, 1000000, 2, false, 1));
    t.push_back(P(18, "EncDens", "counts/rev", 8000, 1, 1000000, RO, false, 1));
    t.push_back(P(20, "Poles", "poles", 8, 2, 64, RO, false, 1));
    t.push_back(P(21, "ImageCode", "", 0x1A2B, 0, kLongMax, RO, false, 0));
    t.push_back(P(23, "TrkLim", "counts", 8000, 0, kLongMax, 2, false, 4));
    t.push_back(P(24, "Icont", "A", 3.0, 0, 100, RO, false, 1));
    // The in-range window's bounds span negative and positive positions: the tuning wizard takes them as
    // the travel of an unlimited-rotation motor. The motor uses the window's size (|P31|).
    t.push_back(P(31, "InRangeWin", "counts", 10, -kLongMax - 1, kLongMax, 2, false, 16));
    t.push_back(P(33, "RoRefAngle", "deg", 0, -360, 360, RO, true, 6));
    t.push_back(R(35, "HwInputs", 0, RO, true, 15, {F("InA", 0), F("InB", 1), F("Enable Req", 2)}));
    t.push_back(P(38, "Rwinding", "ohm", 1.2, 0, 100, RO, false, 1));
    t.push_back(P(40, "Ipeak", "A", 10, 0, 1000, RO, false, 1));
    t.push_back(P(41, "Ke", "V/kRPM", 8, 0, 1000, 8, false, 1));
    t.push_back(velocity(P(42, "VelMax", "counts/sec", 533333, 0, 10000000, 8, false, 1)));
    t.push_back(P(43, "VerifyTime", "ms", 10, 0, 10000, 2, false, 16));
    t.push_back(P(45, "Vmt", "", 4, 0, 10, 2, false, 17));
    {
        ParamDef d = P(49, "TrqBias", "%", 0, -100, 100, 2, false, 2);
        d.displayScale = 0.1; // P40 / 100: amperes
        d.displayUnits = QStringLiteral("A");
        t.push_back(d);
    }
    t.push_back(P(57, "LogicBackup", "", 0, 0, 1, RO, false, 9));
    t.push_back(P(58, "NvChanged", "", 0, 0, kLongMax, 2, false, 6));
    t.push_back(P(59, "SerialNum", "", 0, 0, kLongMax, RO, false, 0));
    t.push_back(R(62, "ModelOpts", 1, RO, false, 0,
                  {F("Advanced Model", 0), F("Hardware Platform", 1, 2), F("Vmt Group", 3, 2)}));
    {
        ParamDef d = P(64, "HwRev", "", 0, 0, 0, RO, false, 0);
        d.text = true;
        t.push_back(d);
    }
    auto position = [](int n, const char* name) {
        ParamDef d = P(n, name, "counts", 0, -kLongMax - 1, kLongMax, RO, true, 14);
        d.excluded = true;
        return d;
    };
    t.push_back(position(67, "PosnCmd"));
    t.push_back(position(68, "PosnMeas"));
    t.push_back(velocity(P(69, "VelCmd", "counts/sec", 0, -1e9, 1e9, RO, true, 14)));
    t.push_back(velocity(P(70, "VelMeas", "counts/sec", 0, -1e9, 1e9, RO, true, 14)));
    {
        ParamDef d = P(71, "RMSLvl", "%", 0, 0, 1000, RO, true, 14);
        d.excluded = true;
        t.push_back(d);
    }
    t.push_back(P(74, "BusV", "V", 48, 0, 1000, RO, true, 14));
    t.push_back(P(80, "CwTrqLim", "%", 50, 0, 100, 2, false, 3));
    t.push_back(P(81, "CcwTrqLim", "%", 50, 0, 100, 2, false, 3));
    t.push_back(P(83, "CwTrqTC", "ms", 10, 0, 10000, 2, false, 3));
    t.push_back(P(84, "CcwTrqTC", "ms", 10, 0, 10000, 2, false, 3));
    t.push_back(P(102, "EStopDec", "counts/sec/sec", 20000000, 0, 1e9, 2, false, 4));
    t.push_back(P(103, "RMSPeak", "%", 0, 0, 1000, 0, true, 14));
    t.push_back(P(112, "RoPosA", "counts", 0, -kLongMax - 1, kLongMax, RO, true, 6));
    t.push_back(P(136, "PqxAbsorb", "", 0, 0, 1, 2, false, 5));
    t.push_back(R(149, "RtStatus", 0, RO, true, 14,
                  {F("In Positive Limit", 0), F("In Negative Limit", 1), F("+ Foldback", 2),
                   F("- Foldback", 3), F("At Home", 4)}));
    t.push_back(P(159, "MoveAcc", "counts/sec/sec", 1000000, 1, 1e9, 2, false, 16));
    t.push_back(velocity(P(161, "MoveVel", "counts/sec", 100000, 1, 10000000, 2, false, 16)));
    t.push_back(P(165, "RoPosB", "counts", 0, -kLongMax - 1, kLongMax, RO, true, 6));
    t.push_back(R(168, "TuneCfg", 0, 2, false, 12,
                  {F("Optimizer Running", 0), F("Don't Ask About Load Change", 1),
                   F("Quellor Mode", 2, 2, "", {{0, "Off"}, {1, "Normal"}, {2, "Aggressive"}}),
                   F("Posn Gain Track", 4), F("Disable Non-Linear Gains", 5), F("Vel. Est. (Mtr)", 6),
                   F("Enable Fine Tuning", 7), F("Expert Vmt", 8), F("Use Velocity Controller", 9)}));
    t.push_back(
        R(170, "HwCfg", 0, 2, false, 12,
          {F("Bus Power Source", 0), F("AC Source Type", 1, 1, "", {{0, "Three Phase"}, {1, "Single Phase"}}),
           F("Step Position Format", 2, 1, "", {{0, "Step and Direction"}, {1, "Quadrature"}}),
           F("Homing Type", 3, 1, "", {{0, "Change of Input"}, {1, "Hard Stop"}}),
           F("Capture position when Input A...", 4), F("Capture position when Input B...", 5),
           F("Using Blower", 6), F("Pqx Enable", 7), F("Scope Sampling", 8),
           F("Motor Type", 9, 2, "", {{0, "Standard"}, {1, "High Torque"}, {2, "High Speed"}})}));
    t.push_back(
        R(171, "AppCfg", 20, 2, false, 12,
          {F("Operational Mode", 0, 5, "",
             {{2, "Spin On Power"},
              {5, "Follow Digital Velocity"},
              {6, "Follow Digital Torque"},
              {7, "Incremental Distance"},
              {8, "Absolute Position"},
              {9, "Pulse Burst Positioning"},
              {11, "Step and Direction"},
              {13, "A/B Quadrature Following"},
              {20, "Move to Sensor Position"}}),
           F("Limit Switch Mode", 5, 4),
           F("Disable Behavior", 9, 2, "", {{0, "Dynamic Brake"}, {1, "Ramp to Stop"}, {2, "Coast to Stop"}}),
           F("Invert Direction", 11), F("Homing Direction", 12, 1, "", {{0, "Negative"}, {1, "Positive"}}),
           F("Homing Offset Direction", 13), F("Limit Stop Type", 14), F("Homing Feature", 15),
           F("Auto Selected Vmt", 16, 2, "", {{0, "Off"}, {1, "Low"}, {2, "Medium"}, {3, "High"}}),
           F("Foldback on Hard Stop", 18), F("Foldback on Move Done", 19), F("Initial Homing", 20)}));
    {
        ParamDef d =
            R(175, "Alerts", 0, 0, true, 13,
              {F("Tracking Error Limit", 0, 1, "position error exceeded the tracking limit"),
               F("Over Current", 1, 1, "the drive current exceeded its limit"),
               F("Drive Over Temperature", 2, 1, "the drive is too hot"),
               F("Hardware Failure", 3, 1, "the drive detected a hardware fault"),
               F("Bus Over-Voltage", 8, 1, "the bus voltage is too high"),
               F("Bus Low", 9, 1, "the bus voltage is too low"),
               F("Move Underrun", 32, 1, "a move ended before its target"),
               F("Move Target to Large", 33, 1, "a move target is out of range"),
               F("Travel Past Home", 34, 1, "the motor travelled past the home position"),
               F("Travel Past Max", 35, 1, "the motor travelled past its maximum position"),
               F("User Stop", 40, 1, "a node stop was commanded"),
               F("Limit Switch activated", 41, 1, "a limit switch is active"),
               F("Soft Limit Exceeded", 42, 1, "a software position limit was passed"),
               F("AC Power Lost", 52, 1, "AC power is missing"),
               F("AC Wiring Error", 53, 1, "the AC wiring is faulty"),
               F("Bus Below Operating Voltage", 88, 1, "the bus is below the minimum operating voltage")});
        d.bytes = 12;
        t.push_back(d);
    }
    t.push_back(R(178, "Warnings", 0, RO, true, 14,
                  {F("Link Watchdog", 0), F("Trq Sat", 1), F("Volt Sat", 2), F("Mtr Overspeed", 3),
                   F("Drive Hot", 4), F("Stator Hot", 5)}));
    t.push_back(R(180, "StatusAccum", 32, RO, true, 14,
                  {F("In Motion", 0, 2), F("Going Disabled", 2), F("In Positive Limit", 3),
                   F("In Negative Limit", 4), F("Amp Disabled", 5), F("Shutdown State", 6), F("InA", 7),
                   F("InB", 8), F("Step+Dir Active", 9), F("Trigger Detected", 10)}));
    t.push_back(
        R(181, "Status", 32 + 4, RO, true, 14,
          {F("Not Ready", 0), F("Alert Present", 1), F("Move Done", 2), F("Homing", 3), F("Homing was...", 4),
           F("Amp Disabled", 5), F("Enable Req", 6), F("HW Failure", 7), F("InA", 8), F("InB", 9)}));
    t.push_back(R(185, "StatusRT", 0, RO, true, 14, {}));
    t.push_back(R(186, "NodeStopCfg", 0, 2, false, 4,
                  {F("Stop Style", 0, 3, "",
                     {{0, "Abrupt"}, {1, "Ramp at E-Stop Rate"}, {4, "Ramp at Active Deceleration"}}),
                   F("Move Lock", 3), F("Disable", 4)}));
    t.push_back(P(187, "PollCfg", "ms", 0, 0, 100000, 2, false, 6));
    t.push_back(R(207, "Sculpt", 4, 2, false, 17,
                  {F("Vmt Level", 0, 4), F("Type", 8, 1, "", {{0, "Vmt"}, {1, "Lunfar"}})}));
    t.push_back(P(209, "LunfarAttack", "ms", 0, 0, 1000, 2, false, 17));
    t.push_back(P(210, "LunfarValue", "ms", 0, 0, 1000, 2, false, 17));
    t.push_back(R(211, "SculptMode", 1, 2, false, 17,
                  {F("Mode", 0, 8, "", {{0, "Off"}, {1, "Vmt"}, {2, "Lunfar"}})}));
    t.push_back(P(212, "SculptTime", "ms", 8, 0, 1000, RO, false, 17));
    t.push_back(velocity(P(213, "JogVel", "counts/sec", 16000, 0, 10000000, 0, false, 16)));
    t.push_back(P(214, "JogAccel", "counts/sec/sec", 200000, 1, 1e9, 0, false, 16));
    t.push_back(P(217, "TrqLimAfterStart", "counts", 0, 0, kLongMax, 2, false, 3));
    t.push_back(P(218, "TrqLimBeforeEnd", "counts", 0, 0, kLongMax, 2, false, 3));
    t.push_back(P(219, "AtPosnLoc", "counts", 0, -kLongMax - 1, kLongMax, 2, false, 3));
    t.push_back(velocity(P(246, "HomingVel", "counts/sec", 20000, 0, 10000000, 2, false, 4)));
    t.push_back(P(258, "HomeOffset", "counts", 0, -kLongMax - 1, kLongMax, 2, false, 4));
    t.push_back(P(262, "DisableDelayAlt", "ms", 100, 0, 5000, 2, false, 4));
    t.push_back(P(264, "InBFiltTC", "ms", 1, 0, 1000, 2, false, 15));
    t.push_back(R(265, "EnableOverride", 0, 0, false, 15, {F("Enable Request OR Override", 0)}));
    t.push_back(velocity(P(266, "VelMaxHLFB", "counts/sec", 100000, 0, 10000000, 2, false, 16)));
    t.push_back(P(267, "CountsPerRev", "counts", 8000, 1, 1000000, RO, false, 1));
    t.push_back(R(268, "Units", 1, 0, false, 5, {F("Units", 0, 1, "", {{0, "RPM"}, {1, "counts/sec"}})}));
    t.push_back(R(285, "Requests", 0, 0, true, 6,
                  {F("Homing Request", 0), F("Homing Complete", 1), F("Set Hard Stopped", 2),
                   F("Host Attached", 5), F("RO Test Request", 6)}));
    t.push_back(R(286, "SpecialModes", 0, 2, false, 6,
                  {F("Volts-Q Cmd Mode", 0), F("Volts-Q Cmd Mode Stop When Positive", 1),
                   F("Volts-Q Cmd Mode Stop When Negative", 2), F("Commutation Test", 10)}));
    t.push_back(P(295, "Kp0", "", 5000, 0, 65535, 2, false, 2));
    t.push_back(P(296, "KpOut", "", 5000, 0, 65535, 2, false, 2));
    t.push_back(P(297, "Ki0", "", 10, 0, 65535, 2, false, 2));
    t.push_back(P(298, "KiOut", "", 10, 0, 65535, 2, false, 2));
    t.push_back(P(337, "InAFiltTC", "ms", 1, 0, 1000, 2, false, 15));
    t.push_back(P(340, "PulseFreq", "Hz", 500000, 0, 10000000, 2, false, 15));
    t.push_back(P(344, "Homing Accel", "counts/sec/sec", 200000, 1, 1e9, 2, false, 4));
    t.push_back(P(352, "FineTune", "", 19, 0, 31, 2, false, 2));
    t.push_back(P(354, "Kr", "", 0.5, 0, 1, 2, false, 2));
    t.push_back(
        P(358, "ValidModes", "",
          (1 << 2) | (1 << 5) | (1 << 6) | (1 << 7) | (1 << 8) | (1 << 9) | (1 << 11) | (1 << 13) | (1 << 20),
          0, kRegMax, RO, false, 6));
    t.push_back(P(359, "BusNominal", "V", 48, 0, 1000, RO, false, 1));
    t.push_back(P(361, "AutoVmt", "", 4, 0, 10, RO, true, 17));
    t.push_back(P(362, "AccEnhAmpl", "counts", 0, -1, 100, 2, false, 10));
    t.push_back(P(363, "AccEnhPhase", "counts", 0, 0, 1000000, 2, false, 10));
    t.push_back(P(366, "HrdStpAltTrqLim", "%", 30, 0, 100, 2, false, 3));
    t.push_back(P(367, "RoVolts", "V", 48, 0, 1000, RO, false, 10));
    t.push_back(P(372, "Vel In-Range Pct", "%", 5, 0, 100, 2, false, 16));
    t.push_back(P(381, "VoltsQCmd", "%", 0, -100, 100, 0, false, 6));
    {
        ParamDef d = P(388, "MechDesc", "", 0, 0, 124, 2, false, 5);
        d.text = true;
        t.push_back(d);
    }
    t.push_back(R(390, "InputActions", 0, 2, false, 15,
                  {F("Node Stop", 0), F("Trigger", 1), F("In Positive Limit", 2), F("In Negative Limit", 3),
                   F("+ Foldback", 4), F("- Foldback", 5), F("At Home", 6)}));
    t.push_back(P(391, "MotorSummary", "", 0, 0, 0, RO, false, 13));
    t.push_back(R(395, "TriggerSrc", 0, 2, false, 15, sourceFields()));
    t.push_back(R(396, "NodeStopSrc", 0, 2, false, 15, sourceFields()));
    t.push_back(R(400, "HomeSrc", 0, 2, false, 15, sourceFields()));
    t.push_back(R(401, "PosFoldSrc", 0, 2, false, 15, sourceFields()));
    t.push_back(R(402, "NegFoldSrc", 0, 2, false, 15, sourceFields()));
    t.push_back(R(403, "PosLimSrc", 0, 2, false, 15, sourceFields()));
    t.push_back(R(404, "NegLimSrc", 0, 2, false, 15, sourceFields()));
    t.push_back(R(405, "InputSource", 0, 0, false, 15, {F("Input A Source", 6), F("Input B Source", 7)}));
    t.push_back(R(406, "SoftInputs", 0, 0, false, 15, {F("Input A", 0), F("Input B", 1)}));
    t.push_back(R(407, "SwEnable", 0, 0, false, 15, {F("Enable Req", 0)}));
    t.push_back(P(410, "DisableDelay", "ms", 100, 1, 5000, 2, false, 4));
    t.push_back(R(413, "InputFuncs", 0, 2, false, 15, inputFuncFields()));
    t.push_back(P(414, "SoftLim1", "counts", 100000, -kLongMax - 1, kLongMax, 2, false, 4));
    t.push_back(P(415, "SoftLim2", "counts", -100000, -kLongMax - 1, kLongMax, 2, false, 4));
    t.push_back(P(425, "StatorTemp", "C", 30, -50, 200, RO, true, 14));
    t.push_back(P(426, "StatorTempMax", "C", 120, 0, 200, 2, false, 14));
    t.push_back(R(428, "PowerStatus", 8, RO, true, 14,
                  {F("AC Phase Active", 0, 2, "", {{0, "None"}, {1, "Single Phase"}, {2, "Three Phase"}}),
                   F("AC Phase Active Accum", 2), F("Logic Power Present", 3)}));
    t.push_back(P(433, "DriveTemp", "C", 35, -50, 200, RO, true, 14));
    t.push_back(P(447, "RMSLim", "%", 100, 0, 200, 2, false, 3));
    t.push_back(P(449, "RMSLvlSlow", "%", 0, 0, 1000, RO, true, 14));
    t.push_back(P(456, "MinOperV", "V", 20, 0, 1000, 2, false, 4));
    t.push_back(P(458, "AC Loss TC", "ms", 100, 0, 10000, 2, false, 4));
    t.push_back(P(461, "OverTempUser", "C", 80, 0, 200, 2, false, 4));
    t.push_back(R(462, "ExcType", 0, 2, false, 4,
                  {F("AC Power Lost", 0), F("AC Wiring Error", 1), F("Bus Below Operating Voltage", 2)}));
    t.push_back(P(463, "ACWiringErrorTC", "ms", 100, 0, 10000, 2, false, 4));
    t.push_back(P(464, "IBLimUser", "A", 15, 0, 100, 2, false, 4));
    t.push_back(P(545, "TrqLimCfg", "", 0, 0, kRegMax, 2, false, 6));
    t.push_back(P(550, "PosnCondCfg", "", 0, 0, kRegMax, 2, false, 6));
    t.push_back(P(564, "CcwTrqCond", "", 0, 0, kRegMax, 2, false, 6));
    t.push_back(P(565, "CwTrqCond", "", 0, 0, kRegMax, 2, false, 6));
    return t;
}

} // namespace

const std::vector<ParamDef>& ParamTable::forClass(const QString&) {
    static const std::vector<ParamDef> motor = buildMotorTable();
    return motor;
}

const ParamDef* ParamTable::find(const QString& className, int number) {
    const auto& t = forClass(className);
    const auto it =
        std::find_if(t.begin(), t.end(), [number](const ParamDef& d) { return d.number == number; });
    return it == t.end() ? nullptr : &*it;
}

bool ParamTable::isTuningParam(int number) {
    static const int tuning[] = {1, 4, 5, 6, 7, 8, 10, 13, 49, 295, 296, 297, 298, 352, 354};
    return std::find(std::begin(tuning), std::end(tuning), number) != std::end(tuning);
}

} // namespace netlib::sim
