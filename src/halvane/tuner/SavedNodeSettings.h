#pragma once
// The node settings a run changes and puts back when it stops, completes or fails:
// the event-sound mask (saved at the start), and what INIT saves at its entry (the
// acquisition and the monitor port, the stimulus generator, the move settings, the
// torque and tracking limits, the limit-switch bit, "Pqx Enable", "Expert Vmt" and
// the enable request). Each put-back is one statement; with skipFailures a failing
// statement is skipped and the next one runs.

namespace halvane {

class TunerBinding;
class TunerCapture;

class SavedNodeSettings {
public:
    int soundMask = 0;
    /// The enable request when INIT began, and whether INIT has taken it in this run.
    bool enableReq = false;
    bool enableTaken = false;
    /// Bit 4 of "Limit Switch Mode" was set when INIT began (INIT clears it for the run).
    bool limitSwitchBitSet = false;
    double trackLimit = 0;
    double trqLim = 0;
    /// The acquisition and monitor settings below are put back (not after a motion test).
    bool scopeSaved = false;
    double timeBase = 0; ///< the sweep length in ms
    int trigSource = 0;
    double trigLocation = 0;
    int acqMode = 0;
    int monVar = 0;
    double monGain = 0;
    double monFilter = 0;
    double stimValue1 = 0;
    int stimValue2 = 0;
    int stimMode = 0;
    double moveSetting2 = 0;
    double moveAccel = 0;
    double moveSetting3 = 0;
    int pqxEnable = 0;
    int expertVmt = 0;

    /// Trigger source, location and mode, then the sweep, then the monitor port.
    void putBackAcquisition(TunerCapture& capture, bool skipFailures) const;
    /// Sets bit 4 of "Limit Switch Mode" again when it was set.
    void putBackLimitSwitchBit(const TunerBinding& binding, bool skipFailures) const;
    void putBackSoundMask(const TunerBinding& binding, bool skipFailures) const;
    /// Tracking limit, parameter 187 := 2000, the generator, the move settings and "Pqx Enable"
    /// (nothing without a node).
    void putBackNodeSettings(const TunerBinding& binding, bool skipFailures) const;
};

} // namespace halvane
