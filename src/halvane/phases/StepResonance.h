#pragma once
// Step resonance: a Kv too high for the mechanics makes the motor ring at a
// structural resonance after a step. Two procedures find and remove it, one call
// per tick each:
//
// StepResonDetune (called by the searches IncrKvMotion and RemoveOS) works in
// cycles of a plain move out by one step and, unless one-way, back, each move
// captured (the torque command, 255 ms from the move's start, forced after 1 s
// without a trigger) and checked for resonance. A resonance steps the torque rows
// down (when there is room and Kv is not far above the Kv reached before) and, for
// a line below 400 Hz louder than the detuned minimum amplitude or without a
// torque step, lowers Kv by one power of (1 + kvDetuneFactor) from where the
// detune began; the cycle then repeats. Cycles without resonance raise Kv back by
// quarter powers, never above (1 + kvDetuneFactor) x kvCeiling. The detune ends
// when a clean cycle cannot raise Kv further, or when Kv fell below half of
// kvCeiling (or below it with kvAtMax): then it ends the calling search. The
// mean torque of each cycle's captures is averaged into the measured torque bias.
//
// StepResonSearch (the KV_KP state "STOP STEP RESON") searches from the Kv at its
// start for the highest Kv free of resonance: it lowers Kv by one step, takes a
// capture without motion (forced), and while that or a step test shows resonance
// divides the start Kv by (1 + kvDetuneFactor)^n (n by 1, by 0.5 once kvAtMax; at
// most 10), or steps the torque rows down where Kv should not go lower; without
// resonance it raises Kv by half steps with a resonance-checked step test while Kv
// is at or below kvCeiling. It ends with a move back to where it began.
//
// A failing node call inside either is skipped and the procedure goes on. Every
// wait is under the watchdog: the RMS level, the arming of a capture, the capture
// and the moves.

#include "halvane/tuner/TestProgress.h"

#include <cstdint>

namespace halvane {

class PhaseContext;
class PositionStepTest;

class StepResonance {
public:
    /// Above this Kv a resonance lowers Kv rather than the torque rows unless Kv is
    /// within one detune step of kvCeiling.
    static constexpr double kTorqueStepKv = 12000;
    /// A line at or above this frequency is removed by the torque rows alone.
    static constexpr double kKvDetuneHz = 400;

    /// What the judgement of one resonating capture decides.
    struct Verdict {
        bool stepTorque = false;       ///< AdjustTrqGains(1) now
        bool lowerKv = false;          ///< one more power of the Kv divisor
        bool trqDetunePending = false; ///< a torque step is owed instead
        bool kvAtMax = false;          ///< no torque row is left to step to
    };
    /// The judgement of a capture that showed resonance. room: a torque row is left below
    /// the selected one; levelPasses: the line is louder than the detuned minimum amplitude.
    static Verdict judgeResonance(bool kvAtMax, bool room, double kv, double kvCeiling, double kvDetuneFactor,
                                  double resonFreq, bool levelPasses);

    /// Raising Kv back after a clean cycle: the new exponent of the divisor and the new Kv.
    struct RaiseBack {
        bool raise = false;
        double kvDetuneSteps = 0;
        double kv = 0;
    };
    static RaiseBack raiseKvBack(double kvDetuneSteps, bool kvAtMax, double savedKv, double kv,
                                 double kvCeiling, double kvDetuneFactor);

    /// A call while no resonance move runs (PositionStepTest::resonMoveIdle) starts a detune.
    ResonProgress StepResonDetune(PhaseContext& ctx);
    /// entry: the first call of the state.
    Progress StepResonSearch(PhaseContext& ctx, bool entry, bool trqDetune);

private:
    void startCycle(PhaseContext& ctx);
    /// Judges the capture that came last, once.
    void judgeCapture(PhaseContext& ctx);
    /// Commands one move of a cycle (out: +1, back: -1) with its capture.
    void commandMove(PhaseContext& ctx, int direction);
    /// Sets the capture up when due; false while the level or the arming holds the move back.
    bool readyToMove(PhaseContext& ctx);
    void setQuietCapture(PhaseContext& ctx);

    // StepResonDetune
    bool m_stepPending = false;
    bool m_returnPending = false;
    bool m_captureSetupNeeded = false;
    double m_deadlineMs = 0;
    double m_forceTriggerTime = 0;
    double m_savedKip = 0;
    double m_savedKv = 0;
    double m_kvDetuneSteps = 0;
    double m_meanSum = 0;
    unsigned long long m_judgedCapture = 0;

    // StepResonSearch
    double m_entryKv = 0;
    double m_detuneExp = 0;
    bool m_trqDetuneReq = false;
    bool m_quietCapReq = false;
    std::int32_t m_homePosn = 0;
    bool m_homeSent = false;
};

} // namespace halvane
