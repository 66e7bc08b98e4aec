#pragma once
// The position step test every gain search judges the motor by, spread over many
// ticks: the monitor output is checked (the following error, or the torque command
// for a resonance check), the capture is armed, the step is commanded, the buffer
// is awaited, a quick analysis logs "Posn Step", and the motor goes back by a move
// (then waits until it settled) or by a second captured step; in one-way runs it
// stays where the step took it. A call while no test runs starts one (restart() makes
// the next call start one, whatever runs); the caller calls it once per tick until it
// returns Finished.
//
// Also here: the step set-ups of the searches, the step-resonance test and the
// resonance move the auto-tune monitor starts. Every wait is under the watchdog:
// arming (1 s), the capture (its sweep plus 2 s), the RMS level (60 s) and the way
// back (twice the move's planned time plus 2 s).

#include "halvane/tuner/TestProgress.h"

#include <cstdint>

namespace halvane {

class PhaseContext;

class PositionStepTest {
public:
    /// Thirty degrees or a third of the travel, whichever is smaller, in whole counts
    /// (32 bits: motors of more than 393,204 counts per revolution have steps above 32,767).
    static std::int32_t stepCounts(double strokeMin, double strokeMax, double countsPerRev);

    /// One call of the test. trigLocation: trigger location of the capture (0 rounds the
    /// sweep to a power-of-two count); captureReturn: the way back is a second captured
    /// step; resonCheck: the captures are resonance checks of the torque command.
    Progress PosnStepMove(PhaseContext& ctx, double trigLocation, bool captureReturn, bool resonCheck);
    /// No test runs: the next PosnStepMove starts one.
    bool idle() const { return m_complete; }
    /// The next PosnStepMove starts a test (one under way is dropped).
    void restart() { m_complete = true; }
    /// A test of the caller's own takes the step test's place: true (and the step test is
    /// under way) when no test ran; endTest() ends it.
    bool beginTest();
    void endTest() { m_complete = true; }

    /// Step size and direction (towards the middle of the travel unless one-way), move
    /// limits and node settings of the step tests; the next PosnStepMove starts a test.
    void SetupStepMove(PhaseContext& ctx);
    /// Start values of the KV_KP search (a retune keeps Kv and Kp), then SetupStepMove.
    void KvKpStepSetup(PhaseContext& ctx);
    /// Start values of the KI_KNV search, then SetupStepMove.
    void KiKnvStepSetup(PhaseContext& ctx);
    /// One step test with resonance check: a call while no resonance move runs starts one,
    /// and it is called until it has finished; a resonance found ends the calling search.
    ResonProgress StepResonTest(PhaseContext& ctx);
    /// The resonance moves (this test and the step-resonance detune) share one state: none
    /// runs (resonMoveIdle), the next one starts fresh (restartResonMove), one begins
    /// (beginResonMove: true when none ran) and ends (endResonMove).
    bool resonMoveIdle() const { return m_resonMoveComplete; }
    void restartResonMove() { m_resonMoveComplete = true; }
    bool beginResonMove();
    void endResonMove() { m_resonMoveComplete = true; }
    /// The resonance move of the auto-tune monitor (the caller pauses the run first):
    /// back-and-forth moves over one sweep of the torque command, every capture
    /// through the resonance check.
    void PerformResonMove(PhaseContext& ctx);
    /// The move limits of the resonance moves: one step within the sweep less the
    /// jerk-limit time (at most three quarters of the velocity limit), its acceleration
    /// reached within one division of the sweep now set.
    static void setResonMoveLimits(PhaseContext& ctx);
    /// The node samples the scope itself (1; only where it can) or not (0).
    static void setScopeSampling(PhaseContext& ctx, int value);

    /// Where the motor was (PosnCmd) when the last test began, or the target of the
    /// last move RESON made since (the step-resonance search sends the motor back there).
    std::int32_t testPosn() const { return m_testPosn; }
    void setTestPosn(std::int32_t posn) { m_testPosn = posn; }

private:
    void advance(PhaseContext& ctx, double trigLocation, bool captureReturn, bool resonCheck);
    void commandStep(PhaseContext& ctx, std::int32_t amplitude, bool resonCheck);

    /// No test runs; no resonance move runs.
    bool m_complete = false;
    bool m_resonMoveComplete = false;
    bool m_stepPending = false;
    bool m_returnPending = false;
    bool m_analysisPending = false;
    bool m_moveWaitPending = false;
    bool m_captureSetupNeeded = false;
    double m_deadlineMs = 0;
    double m_startRmsLevel = 0;
    double m_savedRefCrossTime = 0;
    double m_savedSettlingTime = 0;
    std::int32_t m_testPosn = 0;
};

} // namespace halvane
