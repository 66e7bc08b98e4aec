#pragma once
// The searches' measurements on the node: the shared position step test, the
// step-resonance test, detune and search, the torque-bias update and the step
// test run as a minor state.

#include "halvane/phases/SearchSteps.h"
#include "halvane/phases/StepResonance.h"
#include "halvane/phases/TrqBiasPhase.h"

namespace halvane {

class NodeSearchSteps final : public SearchSteps {
public:
    void PosnStepMove(PhaseContext& ctx) override;
    void StepResonTest(PhaseContext& ctx) override;
    void StepResonDetune(PhaseContext& ctx) override { m_resonance.StepResonDetune(ctx); }
    void StepResonSearch(PhaseContext& ctx, bool trqDetune) override {
        m_resonance.StepResonSearch(ctx, trqDetune);
    }
    void UpdateTrqBias(PhaseContext& ctx) override { m_trqBias.tick(ctx); }
    void RunStepTest(PhaseContext& ctx) override;

private:
    StepResonance m_resonance;
    halvane::UpdateTrqBias m_trqBias;
};

} // namespace halvane
