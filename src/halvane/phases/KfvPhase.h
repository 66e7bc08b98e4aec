#pragma once
// KFV: the velocity feed-forward (Kfv).
//
// The test move is a trapezoid (accelerate, cruise twice as long, decelerate). One
// measurement is four moves: forward and back at full speed, then forward and back
// at half speed (one-way: forward at full, then forward at half speed). The mean
// following error over the middle half of each capture (less a margin of parameter
// 212 / the sample period at each end) adds at full speed and subtracts at half
// speed, so what does not grow with the speed (friction, load, the position the
// integrator holds) drops out; the bidirectional sum is halved. The coarse search
// measures with Kfv at 0 and computes Kfv from the loop gains (2^18, the velocity);
// the fine search moves Kfv along the straight line to zero tracking (at most
// doubling it).
//
// Retries as in KFA, in the coarse search only: a saturated capture slows the move
// (while the move distance per level is above the step size, up to level 4), a
// clipping one doubles the monitor range, a tracking value at or below 0 sets Kfv
// to 0 and slows the move. Ki-out is 0 while each move is captured.

#include "halvane/phases/FeedForwardPhase.h"
#include "halvane/tuner/TuningParam.h"

namespace halvane {

class KfvPhase final : public FeedForwardPhase {
public:
    static const PhaseInfo kInfo;
    const PhaseInfo& info() const override { return kInfo; }

    KfvPhase() : FeedForwardPhase({"Kfv", TuningParam::Kfv, 1, true}) {}

private:
    void setup(PhaseContext& ctx) override;
    Progress search(PhaseContext& ctx, bool entry, bool fine) override;

    /// Sets up the next move's capture and speed; false while it may not start yet.
    bool nextMoveReady(PhaseContext& ctx);
    /// Which move follows the one just analysed; sets measured after the last.
    void advance(PhaseContext& ctx);

    Measurement m_m;
    /// The next moves run at half the velocity.
    bool m_halfSpeed = false;
};

} // namespace halvane
