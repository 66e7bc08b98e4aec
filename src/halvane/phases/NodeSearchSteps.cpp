#include "halvane/phases/NodeSearchSteps.h"

#include "halvane/phases/PositionStepTest.h"
#include "halvane/phases/TestMoves.h"
#include "halvane/tuner/PhaseContext.h"

namespace halvane {

void NodeSearchSteps::PosnStepMove(PhaseContext& ctx) {
    ctx.stepTest().PosnStepMove(ctx, 0.0, false, false);
}

void NodeSearchSteps::StepResonTest(PhaseContext& ctx) {
    ctx.stepTest().StepResonTest(ctx);
}

void NodeSearchSteps::RunStepTest(PhaseContext& ctx) {
    ctx.testMoves().RunStepTest(ctx, 0.0, false);
}

} // namespace halvane
