#pragma once
// The motion tests SPEC_MOVE (the analysis-move search) and POSN_STIM (the
// position-stimulus tracking capture). Not built yet: it finishes at once, so
// the one-shot run completes.

#include "halvane/tuner/TunePhase.h"

namespace halvane {

class MotionTestPhase final : public TunePhase {
public:
    /// posnStim: the position-stimulus capture; specMove: the analysis-move search.
    MotionTestPhase(bool posnStim, bool specMove) : m_posnStim(posnStim), m_specMove(specMove) {}

    bool posnStim() const { return m_posnStim; }
    bool specMove() const { return m_specMove; }

    void start(PhaseContext&) override {}
    void tick(PhaseContext&) override {}
    bool done() const override { return true; }

private:
    bool m_posnStim;
    bool m_specMove;
};

} // namespace halvane
