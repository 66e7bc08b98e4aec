/*
 * Turns tracking measurements into gain values, with no state except the best point that KfjChoice
 * keeps. Coarse corrections scale a tracking value by the loop gains and the move, fineFactor
 * refines the result, and values used as divisors pass through divisor so that a zero raises an
 * error instead of giving infinity.
 */
#include "halvane/phases/FeedForwardRules.h"

#include "halvane/analysis/SampleStats.h"
#include "netlib/api/OutsideError.h"

#include <QtCore/QString>

#include <cmath>

namespace halvane {

double FeedForwardRules::divisor(double value) {
    if (value == 0)
        throw netlib::OutsideError(11, QStringLiteral("toolAutoTune"), QStringLiteral("Division by zero"));
    return value;
}

FeedForwardRules::Coarse FeedForwardRules::coarseOutcome(double tracking, int level) {
    if (tracking > 0) return Coarse::Found;
    return level >= 4 ? Coarse::Ended : Coarse::Slower;
}

std::int32_t FeedForwardRules::clng(double value) {
    return static_cast<std::int32_t>(std::nearbyint(value));
}

// Coarse 8 and tracking 5 give 8 / 3, capped at 2; tracking -2 gives 0.8 and lowers the gain.
double FeedForwardRules::fineFactor(double coarseTracking, double tracking) {
    const double gap = coarseTracking - tracking;
    if (gap > 0) return SampleStats::Min(2.0, coarseTracking / gap);
    return 2.0;
}

double FeedForwardRules::kfaCorrection(const Loop& loop, double tracking, double accel, int level) {
    const double period = 1.0 / divisor(loop.sampleRate);
    // Level 2 quarters the acceleration, so the same tracking value means four times the
    // correction.
    const double perLevel = static_cast<double>(level) * level;
    const double scale = 16777216.0 * period * period * divisor(accel) * divisor(loop.countsRatio) /
                         divisor(loop.posnScale) / perLevel;
    return loop.kv * tracking * loop.kp / scale;
}

double FeedForwardRules::kfvCorrection(const Loop& loop, double tracking, double vel, int level) {
    const double scale = 262144.0 * divisor(vel) * divisor(loop.countsRatio) / divisor(loop.posnScale) /
                         divisor(loop.sampleRate) / level;
    return loop.kv * tracking * loop.kp / scale;
}

// With a ratio of 0.5, tracking 100 becomes 80 and tracking 10 becomes 2.
double FeedForwardRules::loweredReference(double tracking, double countsRatio) {
    return SampleStats::Min(0.8 * tracking, tracking - 4.0 / divisor(countsRatio));
}

void FeedForwardRules::KfjChoice::add(double ratio, double tracking, double countsRatio) {
    // The ratio-0 point has to come first: the initial best of 0 would reject positive tracking
    // values. A tie keeps the earlier point.
    if (ratio != 0 && !(tracking < m_bestTracking)) return;
    m_bestRatio = ratio;
    m_bestTracking = ratio == 0 ? loweredReference(tracking, countsRatio) : tracking;
}

} // namespace halvane
