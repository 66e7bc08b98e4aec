/*
 * Supplies two step-based tests to the state machine in MotionTestBase, told apart by two
 * constructor flags. Both run the same position step test; the stimulus flag changes its capture
 * argument and asks for the export, while the move flag selects the descriptor and adds work after
 * the test. That work designs a move once, then uses the one result for the held parameters, the
 * stimulus generator and the capture sweep, so that the three agree.
 */
#include "halvane/phases/MotionTestPhase.h"

#include "halvane/phases/FeedForwardRules.h"
#include "halvane/tuner/PhaseContext.h"
#include "halvane/analysis/SampleStats.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/tuner/TestMoves.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"

namespace halvane {

const PhaseInfo MotionTestPhase::kSpecMove{
    .state = 12,
    .name = "SPEC_MOVE",
    .errorName = "SpecMove",
    .kind = PhaseInfo::Kind::OneShot,
    .request = &OneShotRequests::specMove,
    .words = "Test move",
};

const PhaseInfo MotionTestPhase::kPosnStim{
    .state = 13,
    .name = "POSN_STIM",
    .errorName = "PosnStim",
    .kind = PhaseInfo::Kind::OneShot,
    .request = &OneShotRequests::posnStim,
    .words = "Position test",
};

// The base class repeats this call each tick until it yields true. The 0.1 is the share of the
// sweep captured before the step; without the stimulus flag it is 0.
bool MotionTestPhase::runTest(PhaseContext& ctx, bool entry) {
    return ctx.testMoves().RunStepTest(ctx, entry, m_posnStim ? 0.1 : 0.0, false) == Progress::Finished;
}

void MotionTestPhase::testFinished(PhaseContext& ctx) {
    if (m_specMove) SetupSpecMove(ctx);
}

void MotionTestPhase::SetupSpecMove(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    ctx.testMoves().DesignTestMove(ctx, 10.0, 0.5);
    // A reference to the design just made by DesignTestMove, so that call has to come first.
    const TestMoves::Move& move = ctx.testMoves().move();
    b.held(TuningParam::MoveAcc).Value()->setDblValue(move.accel);
    b.held(TuningParam::MoveVel).Value()->setDblValue(move.vel);
    netlib::StimGenObj& stim = need(need(b.node()).StimGen());
    stim.setStimMode(10);
    stim.StimAccLimit()->Value()->setDblValue(move.accel);
    stim.StimVelLimit()->Value()->setDblValue(move.vel);
    stim.StimValue1()->Value()->setDblValue(move.dist);
    // The analysis move's acceleration and velocity are the test's result: a completion or a stop by
    // the user keeps them, while the generator goes back as it was before the run with every other
    // test setting.
    ctx.journal().markResultParam(TuningParam::MoveAcc);
    ctx.journal().markResultParam(TuningParam::MoveVel);

    TunerCapture& cap = ctx.capture();
    cap.SetMonitorPort(27, 256.0 / FeedForwardRules::divisor(b.countsRatio()), 0.0);
    cap.SetupScopeCapture(2, 0.1, 2);
    const double t =
        SampleStats::MoveTime(b.posnScale() * move.dist, move.vel, FeedForwardRules::divisor(move.accel));
    // Dividing by 0.4 makes the sweep 2.5 times the planned time. A move of 0.2 s with a
    // SculptTime of 20 gives (200 + 20) / 0.4 = 550 ms.
    cap.SetCaptureSweep((t * 1000.0 + b.nodeParam(TuningParam::SculptTime)->Value()->DblValue()) / 0.4,
                        false);
}

} // namespace halvane
