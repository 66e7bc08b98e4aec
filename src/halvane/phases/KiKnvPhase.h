#pragma once
// The phase KI_KNV (the integrator gains). Not built yet: it finishes at once,
// so a run goes on to the next phase.

#include "halvane/tuner/TunePhase.h"

namespace halvane {

class KiKnvPhase final : public TunePhase {
public:
    void start(PhaseContext&) override {}
    void tick(PhaseContext&) override {}
    bool done() const override { return true; }
};

} // namespace halvane
