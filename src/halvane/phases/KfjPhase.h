#pragma once
// KFJ: the jerk feed-forward (Kfj), as a ratio of Kfa.
//
// Runs only when Kfa lies above 0 and at most 300,000; otherwise Kfj becomes 0
// and the phase ends at once. The test move is the trapezoid of KFV made ten times
// as brisk. The scan measures the peak-to-peak following error (the mean of those
// of the two halves of each capture, forward and, unless one-way, back) with
// Kfj = Kfa x 0, 0.5, 1.0 ... 4.0 and keeps the ratio of the lowest; the first
// point (no jerk feed-forward) enters the comparison lowered to
// Min(0.8 x its value, its value - 4 counts), so a jerk feed-forward is chosen only
// when it clearly helps. A saturated capture restarts the scan with a slower move
// (while the move distance per level is above the step size, up to level 4) and
// Kfj back at 0; a clipping first point doubles the monitor range. Ki-out is not
// touched.

#include "halvane/phases/FeedForwardPhase.h"
#include "halvane/tuner/TuningParam.h"

namespace halvane {

class KfjPhase final : public FeedForwardPhase {
public:
    static const PhaseInfo kInfo;
    const PhaseInfo& info() const override { return kInfo; }

    /// Kfa above this skips the phase.
    static constexpr double kMaxKfa = 300000.0;

    KfjPhase() : FeedForwardPhase({"Kfj", TuningParam::Kfj, 0, false}) {}

private:
    bool skipped(PhaseContext& ctx) override;
    void setup(PhaseContext& ctx) override;
    Progress search(PhaseContext& ctx, bool entry, bool fine) override;
    void cleanupFields(PhaseContext& ctx) override;

    Measurement m_m;
    /// Kfj / Kfa of the point being measured.
    double m_ratio = 0;
    FeedForwardRules::KfjChoice m_choice;
};

} // namespace halvane
