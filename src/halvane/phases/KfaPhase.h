#pragma once
// KFA: the acceleration feed-forward (Kfa).
//
// The test move is triangular (accelerate, then decelerate at once), made forward
// and, unless one-way, back. While the motor accelerates a missing acceleration
// feed-forward shows as following error, while it decelerates as the same error
// with the other sign: the mean of the first half of each capture less the mean
// of its second half (a margin of SculptTime / the sample period left out at
// both ends and around the middle), halved, is the tracking value, both directions
// adding alike. The coarse search measures it with Kfa at 0 and computes Kfa from
// the loop gains; the fine search measures again and moves Kfa along the straight
// line to zero tracking (at most doubling it).
//
// A capture with a saturated drive is measured again with a slower move (reduction
// level up to 4: velocity / level, acceleration / level^2), one that clips the
// monitor range with the range doubled (both in the coarse search only); a tracking
// value at or below 0 sets Kfa to 0 and slows the move, and at level 4 the search
// ends with Kfa 0. Ki-out is 0 while each move is captured and put back after.
// The E-stop deceleration (EStopDec) follows the move's acceleration: a safety
// setting among the run's test settings, put back at every end of the run (also
// later, when the node answers again).

#include "halvane/phases/FeedForwardPhase.h"
#include "halvane/tuner/TuningParam.h"

namespace halvane {

class KfaPhase final : public FeedForwardPhase {
public:
    static const PhaseInfo kInfo;
    const PhaseInfo& info() const override { return kInfo; }

    KfaPhase() : FeedForwardPhase({"Kfa", TuningParam::Kfa, 1, true}) {}

private:
    void setup(PhaseContext& ctx) override;
    Progress search(PhaseContext& ctx, bool entry, bool fine) override;

    Measurement m_m;
};

} // namespace halvane
