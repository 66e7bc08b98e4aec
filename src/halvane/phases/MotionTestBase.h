#pragma once
// What the one-shot motion tests share (SPEC_MOVE, POSN_STIM, PROF_MOVE): the
// direction (unless one-way, towards the middle of the travel; a motor exactly in
// the middle goes negative), the test as minor state 1, the drive-state export
// after it when the test has one, and minor state 2, which ends the phase.
//
// The export runs once the tick has returned (its file dialog must not hold up a
// tick); the phase waits for it. An alert ends the test at once ("Shutdown while
// performing posn stim"; the run control then sees the alert); an error of the node
// library or the arithmetic ends the run in ERROR after the trace lines "Error
// performing posn stim" and the error's source and text.

#include "halvane/tuner/TunePhase.h"

namespace netlib {
class OutsideError;
}

namespace halvane {

class MotionTestBase : public TunePhase {
public:
    void start(PhaseContext& ctx) override;
    void tick(PhaseContext& ctx) override;
    bool done() const override { return m_done; }

    /// 0 idle, 1 test, 2 clean-up.
    int state() const { return m_state; }

protected:
    /// One tick of the test (entry: its first); true in the tick in which it has finished.
    virtual bool runTest(PhaseContext& ctx, bool entry) = 0;
    /// The work right after the test (before the export).
    virtual void testFinished(PhaseContext&) {}
    /// The drive state is exported after the test.
    virtual bool exportsDriveState() const = 0;
    /// "Spec Complete" is logged when the test ends and again when the phase ends.
    virtual bool logsCompletion() const = 0;

private:
    void finishTest(PhaseContext& ctx);
    void failed(PhaseContext& ctx, const netlib::OutsideError& e);

    int m_state = 0;
    bool m_stateEntry = false;
    bool m_done = false;
    bool m_exporting = false;
};

} // namespace halvane
