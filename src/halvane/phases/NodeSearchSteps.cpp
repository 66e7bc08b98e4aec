/*
 * Forwards the searches' measurements to the step test and test moves held by the context, fixing
 * their extra arguments. The step test's progress lives in that shared object, so a restart here
 * also affects a phase that calls ctx.stepTest() directly.
 */
#include "halvane/phases/NodeSearchSteps.h"

#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/PositionStepTest.h"
#include "halvane/tuner/TestMoves.h"

namespace halvane {

Progress NodeSearchSteps::PosnStepMove(PhaseContext& ctx) {
    return ctx.stepTest().PosnStepMove(ctx, 0.0, false, false);
}

bool NodeSearchSteps::stepTestIdle(PhaseContext& ctx) {
    return ctx.stepTest().idle();
}

void NodeSearchSteps::restartStepTest(PhaseContext& ctx) {
    ctx.stepTest().restart();
}

void NodeSearchSteps::restartResonMove(PhaseContext& ctx) {
    ctx.stepTest().restartResonMove();
}

ResonProgress NodeSearchSteps::StepResonTest(PhaseContext& ctx) {
    return ctx.stepTest().StepResonTest(ctx);
}

Progress NodeSearchSteps::RunStepTest(PhaseContext& ctx, bool entry) {
    return ctx.testMoves().RunStepTest(ctx, entry, 0.0, false);
}

} // namespace halvane
