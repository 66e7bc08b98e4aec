#pragma once
// What a run changes outside the motor's parameters and puts back when it stops,
// completes or fails: the network's event-sound mask (saved at the start) and the
// acquisition with its monitor port (saved by INIT), and the torque limit's second
// view as the binding found it (the base of INIT's cap). Everything a run changes in
// the motor goes through the motor's journal (MotorJournal). Each put-back is one
// statement; with skipFailures a failing statement is skipped and the next one runs.

namespace halvane {

class TunerBinding;
class TunerCapture;

class SavedNodeSettings {
public:
    int soundMask = 0;
    double trqLim = 0;
    /// The acquisition and monitor settings below are put back (not after a motion test).
    bool scopeSaved = false;
    /// The acquisition below holds the user's set-up of this run: a later pass of a repeated run
    /// keeps it (it would find the test set-up of the pass before).
    bool acquisitionKept = false;
    double timeBase = 0; ///< the sweep length in ms
    int trigSource = 0;
    double trigLocation = 0;
    int acqMode = 0;
    int monVar = 0;
    double monGain = 0;
    double monFilter = 0;

    /// Trigger source, location and mode, then the sweep, then the monitor port.
    void putBackAcquisition(TunerCapture& capture, bool skipFailures) const;
    void putBackSoundMask(const TunerBinding& binding, bool skipFailures) const;
};

} // namespace halvane
