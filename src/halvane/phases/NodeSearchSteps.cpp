#include "halvane/phases/NodeSearchSteps.h"

#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/PositionStepTest.h"
#include "halvane/tuner/TestMoves.h"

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
