#pragma once
// The phase TRQ_BIAS (measures the torque bias). Not built yet: it finishes at once,
// so a run goes on to the next phase.

#include "halvane/tuner/TunePhase.h"

namespace halvane {

class TrqBiasPhase final : public TunePhase {
public:
    void start(PhaseContext&) override {}
    void tick(PhaseContext&) override {}
    bool done() const override { return true; }
};

} // namespace halvane
