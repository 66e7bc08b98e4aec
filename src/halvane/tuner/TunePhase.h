#pragma once
// One phase of a tuning run (INIT, TRQ_BIAS, KV_KP, ...): a state machine that the
// run control advances by one step per network tick. On the tick on which the
// sequencer enters the phase, start() does the entry work and tick() follows in
// the same tick; every later tick calls tick() alone. After each tick the run
// control asks done(); when it is true the sequencer chooses the next phase.
//
// A step never waits: it does what can be done now and returns. A phase names
// each wait to the watchdog (PhaseContext::watchdog), which ends the run when the
// wait takes too long. A phase that cannot go on calls the host's StopForError;
// an error a phase does not handle itself (an exception out of start or tick)
// ends the run in the error state too, never as a completed run.
//
// A phase describes itself (info()): its major state and name, its option or
// request, its estimate and its texts; the tuner and the windows read nothing else
// of it.

#include "halvane/tuner/PhaseInfo.h"

namespace halvane {

class PhaseContext;

class TunePhase {
public:
    virtual ~TunePhase() = default;
    /// What the phase is (a descriptor that lives as long as the program).
    virtual const PhaseInfo& info() const = 0;
    /// Entry work, on the tick the sequencer enters the phase.
    virtual void start(PhaseContext& ctx) = 0;
    /// One step.
    virtual void tick(PhaseContext& ctx) = 0;
    /// The phase has finished.
    virtual bool done() const = 0;
};

} // namespace halvane
