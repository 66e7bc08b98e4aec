#pragma once
// The node parameters the tuner, its phases and the tuning windows address, each under
// the name the node gives it in its parameter list (the gain editors' keys "Kp-out" and
// "Ki-out" read KpOut and KiOut here). Code writes TuningParam::KpOut where the node
// wants the number 296; a phase's descriptor lists its results by these names too.

namespace halvane {

struct TuningParam {
    // Servo gains.
    static constexpr int Kv = 1;
    static constexpr int Kfv = 4;
    static constexpr int Kfa = 5;
    static constexpr int Kfj = 6;
    static constexpr int Kip = 7;
    static constexpr int Kii = 8;
    static constexpr int Knv = 10;
    static constexpr int Kp0 = 295;
    static constexpr int KpOut = 296;
    static constexpr int Ki0 = 297;
    static constexpr int KiOut = 298;
    static constexpr int Kr = 354;
    /// Registered before KpOut and KiOut on the nodes that have them; the tuner holds
    /// KpOut and KiOut in their place.
    static constexpr int KpOutAlt = 3;
    static constexpr int KiOutAlt = 2;

    // Torque.
    static constexpr int TrqLim = 13;
    static constexpr int Ipeak = 40;
    static constexpr int Icont = 24;
    static constexpr int Rwinding = 38;
    static constexpr int Ke = 41;
    static constexpr int TrqBias = 49;
    static constexpr int RMSLvl = 71;
    static constexpr int RMSPeak = 103;

    // Motion, position and scale.
    static constexpr int SampleRate = 14;
    static constexpr int EncDens = 18;
    static constexpr int TrkLim = 23;
    static constexpr int VelMax = 42;
    static constexpr int PosnCmd = 67;
    static constexpr int PosnMeas = 68;
    static constexpr int EStopDec = 102;
    static constexpr int MoveAcc = 159;
    static constexpr int MoveVel = 161;
    static constexpr int Sculpt = 207;
    static constexpr int SculptTime = 212;
    static constexpr int CountsPerRev = 267;
    static constexpr int FineTune = 352;

    // Supply, configuration and status.
    static constexpr int ModelOpts = 62;
    static constexpr int BusV = 74;
    static constexpr int BusNominal = 359;
    static constexpr int TuneCfg = 168;
    static constexpr int HwCfg = 170;
    static constexpr int AppCfg = 171;
    static constexpr int Alerts = 175;
    static constexpr int Status = 181;
    static constexpr int PollCfg = 187;
};

} // namespace halvane
