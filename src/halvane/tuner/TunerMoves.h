#pragma once
// The tuner's moves of the motor and the waits that go with them: a move is
// started, then waited for until the node reports it done; before a move the RMS
// level must be low enough. The watchdog covers each wait: a move twice its
// planned time plus 2 s, the RMS level 60 s.

namespace halvane {

class TunerBinding;
class TunerTimers;
class TunerWatchdog;

class TunerMoves {
public:
    TunerMoves(TunerBinding& binding, TunerWatchdog& watchdog, TunerTimers& timers);

    /// Starts a move to the absolute position target (counts) and waits for it (waitForIdle).
    void moveTo(int target);
    /// While waitForIdle: true once the node reports the move done (the wait ends then).
    bool moveDone();
    /// The RMS level is above what a further step allows (re-reads it; false without a node).
    bool LevelAboveLimit();
    /// LevelAboveLimit, with the watchdog over the wait for the level to fall.
    bool levelTooHigh();

    /// A move of the tuner is under way.
    bool waitForIdle = false;
    /// A move must also have settled.
    bool waitForSettled = false;
    /// Running rise of the RMS level per step (kept by the step tests; 0 after INIT).
    double stepRmsLevel = 0;

private:
    TunerBinding& m_binding;
    TunerWatchdog& m_watchdog;
    TunerTimers& m_timers;
};

} // namespace halvane
