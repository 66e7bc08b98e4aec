#pragma once
// What a run changes outside the motor's parameters and puts back when it stops,
// completes or fails: the network's event-sound mask and the user's scope set-up (the
// acquisition with its monitor port, kept at the start of every run and one-shot test and
// put back at every end, the way a calibration puts it back), and the torque limit's
// second view as the binding found it (the base of INIT's cap). Everything a run changes
// in the motor goes through the motor's journal (MotorJournal). With skipFailures a
// failing statement of the sound mask's put-back is skipped.

#include "halvane/tuner/ScopeSettings.h"

namespace halvane {

class TunerBinding;
class TunerCapture;

class SavedNodeSettings {
public:
    int soundMask = 0;
    double trqLim = 0;
    /// The run is a one-shot motion test (no hand-over to the node at its end).
    bool motionTest = false;
    /// The user's scope set-up: kept when a run starts (a later pass of a repeated run finds
    /// it kept), put back at every end and, where the node did not take it, on a later tick.
    ScopeSettings userScope;

    /// Puts the user's scope set-up back (what the node does not take stays kept for the next
    /// call); the capture's buffers are no longer the tuner's. False while something is not back.
    bool putBackScope(TunerCapture& capture);
    void putBackSoundMask(const TunerBinding& binding, bool skipFailures) const;
};

} // namespace halvane
