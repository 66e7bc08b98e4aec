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
    Progress PosnStepMove(PhaseContext& ctx) override;
    bool stepTestIdle(PhaseContext& ctx) override;
    void restartStepTest(PhaseContext& ctx) override;
    void restartResonMove(PhaseContext& ctx) override;
    ResonProgress StepResonTest(PhaseContext& ctx) override;
    ResonProgress StepResonDetune(PhaseContext& ctx) override { return m_resonance.StepResonDetune(ctx); }
    Progress StepResonSearch(PhaseContext& ctx, bool entry, bool trqDetune) override {
        return m_resonance.StepResonSearch(ctx, entry, trqDetune);
    }
    Progress UpdateTrqBias(PhaseContext& ctx, bool entry) override { return m_trqBias.tick(ctx, entry); }
    Progress RunStepTest(PhaseContext& ctx, bool entry) override;

private:
    StepResonance m_resonance;
    halvane::UpdateTrqBias m_trqBias;
};

} // namespace halvane
