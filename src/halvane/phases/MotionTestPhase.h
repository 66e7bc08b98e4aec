#pragma once
// The motion tests SPEC_MOVE and POSN_STIM: one position step test (the return
// by a move), then
// - SPEC_MOVE: the analysis move is designed (the trapezoid at ten times the
//   acceleration and half the maximum velocity, a third of the travel at most) and
//   programmed into the generator as a repeating move (type 10), with the capture
//   of the tracking signal armed to follow each move (trigger: move start, 10 %
//   before it); the generator keeps that programming when the run ends;
// - POSN_STIM: the step is captured from 10 % of the sweep before it, and the
//   drive state is exported (File > Export XML).
// "Spec Complete" is logged when the test ends and again when the phase ends.

#include "halvane/phases/MotionTestBase.h"

namespace halvane {

class MotionTestPhase final : public MotionTestBase {
public:
    /// The descriptors of the two tests.
    static const PhaseInfo kSpecMove;
    static const PhaseInfo kPosnStim;
    const PhaseInfo& info() const override { return m_specMove ? kSpecMove : kPosnStim; }

    /// posnStim: the position-stimulus capture; specMove: the analysis-move search.
    MotionTestPhase(bool posnStim, bool specMove) : m_posnStim(posnStim), m_specMove(specMove) {}

    bool posnStim() const { return m_posnStim; }
    bool specMove() const { return m_specMove; }

    /// Designs the analysis move and programs the generator and the capture for it.
    static void SetupSpecMove(PhaseContext& ctx);

private:
    bool runTest(PhaseContext& ctx, bool entry) override;
    void testFinished(PhaseContext& ctx) override;
    bool exportsDriveState() const override { return m_posnStim; }
    bool logsCompletion() const override { return true; }

    bool m_posnStim;
    bool m_specMove;
};

} // namespace halvane
