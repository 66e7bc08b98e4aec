#pragma once
// What several phases share around the step test: the step-test minor state
// (RunStepTest) and its profiled-move twin (RunProfiledTest), which return when they
// have finished, and the design of the test move that
// the feed-forward searches and the analysis move make back and forth.
//
// The designs read the node's EncDens, Icont, Rwinding, Ke, VelMax and BusNominal, the last step
// response and the travel for tuning; the pure part (design) is separate so the
// rules can be checked without a motor: KFA's move is triangular, capped at
// 1000 ms and a third of the stroke with its velocity kept; the others are
// trapezoids capped at 500 ms and a third of the stroke, their velocity scaled with
// the cap. Ke limits the velocity only when it is above 0.

#include "halvane/tuner/TestProgress.h"

#include <functional>

namespace halvane {

class PhaseContext;
class PositionStepTest;

class TestMoves {
public:
    /// The designed move.
    struct Move {
        double vel = 0;   ///< peak velocity
        double accel = 0; ///< acceleration
        double dist = 0;  ///< distance in counts
        double ms = 0;    ///< duration
    };
    /// What a design reads.
    struct DesignInputs {
        double p18 = 0, p24 = 0, p38 = 0, p41 = 0, p42 = 0, p359 = 0;
        double countsRatio = 1;
        double posnScale = 1;
        double stepSize = 0;
        double settlingTime = 0;
        double refCrossTime = 0;
        double strokeMin = 0, strokeMax = 0;
    };
    /// KFA's triangular move.
    static Move kfaMove(const DesignInputs& in, double scale);
    /// The trapezoid of KFV, KFJ and SPEC_MOVE.
    static Move testMove(const DesignInputs& in, double scale, double velFraction);

    explicit TestMoves(PositionStepTest& stepTest) : m_stepTest(stepTest) {}

    /// One step test as a minor state: set up on the entry tick (entry), then the test
    /// (captureMs 500), called once per tick until it has finished.
    Progress RunStepTest(PhaseContext& ctx, bool entry, double trigLocation, bool captureReturn);
    /// The same around a profiled-move capture (called with 0.1, once per tick), which runs
    /// in the step test's place (PositionStepTest::beginTest).
    Progress RunProfiledTest(PhaseContext& ctx, bool entry,
                             const std::function<void(PhaseContext&, double)>& profiledMoveTest);
    /// Designs KFA's move from the node into move().
    void DesignKfaMove(PhaseContext& ctx, double scale);
    /// Designs the trapezoid from the node into move().
    void DesignTestMove(PhaseContext& ctx, double scale, double velFraction);

    const Move& move() const { return m_move; }

private:
    static DesignInputs inputs(PhaseContext& ctx);

    PositionStepTest& m_stepTest;
    Move m_move;
    bool m_firstCall = false;
};

} // namespace halvane
