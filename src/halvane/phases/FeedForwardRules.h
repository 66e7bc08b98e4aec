#pragma once
// The arithmetic of the feed-forward searches, apart from the motor so each rule
// can be checked on its own:
//
// - the coarse corrections: a following error e measured with the gain under test
//   too low by dK is e = dK a 2^24 / (Kv Kp) for an acceleration a (counts per
//   sample squared) and e = dK v 2^18 / (Kv Kp) for a velocity v (counts per sample),
//   so one measurement with the gain at 0 gives the gain;
// - the fine step: the gain moves along the straight line through (0, coarse
//   tracking) and (gain, tracking) to where the tracking is 0, at most doubling it;
// - the KFJ choice: the ratio Kfj / Kfa of the lowest peak-to-peak tracking over the
//   scanned points, where the first point (ratio 0, no jerk feed-forward) enters
//   lowered by a margin, so a jerk feed-forward is chosen only when it clearly helps.

#include <cstdint>

namespace halvane {

class FeedForwardRules {
public:
    /// What the coarse formulas read of the node and the designed move.
    struct Loop {
        double kv = 0;          ///< Kv
        double kp = 0;          ///< KpOut
        double sampleRate = 0;  ///< SampleRate (Hz)
        double countsRatio = 0; ///< EncDens / CountsPerRev
        double posnScale = 1;
    };

    /// What a complete coarse measurement leads to: a tracking value above 0 gives the
    /// gain (Found); one at or below 0 sets the gain to 0 and measures again with a
    /// slower move (Slower), and at level 4 or more the search ends with the gain at 0.
    enum class Coarse { Found, Slower, Ended };
    static Coarse coarseOutcome(double tracking, int level);
    /// The factor of the fine step: Min(2, coarse / (coarse - tracking)) while
    /// coarse - tracking is above 0, else 2.
    static double fineFactor(double coarseTracking, double tracking);
    /// Kfa's coarse correction for a tracking value measured with a move of accel
    /// (counts/s^2) slowed by level (acceleration / level^2). Raises a division error
    /// for a zero sample rate, counts ratio, position scale or acceleration.
    static double kfaCorrection(const Loop& loop, double tracking, double accel, int level);
    /// Kfv's coarse correction for a tracking value measured with a move of vel
    /// (counts/s) slowed by level (velocity / level). Raises a division error for a
    /// zero sample rate, counts ratio, position scale or velocity.
    static double kfvCorrection(const Loop& loop, double tracking, double vel, int level);

    /// The KFJ scan's judgement, point by point in scan order (ratio 0 first).
    class KfjChoice {
    public:
        /// One measured point; countsRatio lowers the ratio-0 point by 4 counts.
        void add(double ratio, double tracking, double countsRatio);
        double bestRatio() const { return m_bestRatio; }
        double bestTracking() const { return m_bestTracking; }

    private:
        double m_bestRatio = 0;
        double m_bestTracking = 0;
    };
    /// The ratio-0 point as it enters the comparison: Min(0.8 x tracking, tracking - 4 / countsRatio).
    static double loweredReference(double tracking, double countsRatio);

    /// Raises the division error the searches end with when divisor is 0; else returns it.
    static double divisor(double value);
    /// The nearest whole number, halves to the even one (a record index from a fraction).
    static std::int32_t clng(double value);
};

} // namespace halvane
