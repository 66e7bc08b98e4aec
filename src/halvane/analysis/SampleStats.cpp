/*
 * Reduces a span of sample records to single figures and computes move durations, keeping no state
 * between calls. The two range statistics clip their bounds through one shared helper, so indices
 * past either end of the buffer are dropped rather than read.
 */
#include "halvane/analysis/SampleStats.h"

#include <algorithm>
#include <cmath>

namespace halvane {

namespace {

/// first..last clipped to the buffer; empty (first > last) when nothing is left.
std::pair<std::int64_t, std::int64_t> clipped(SampleStats::Samples samples, std::int32_t first,
                                              std::int32_t last) {
    return {std::max<std::int64_t>(first, 0),
            std::min<std::int64_t>(last, static_cast<std::int64_t>(samples.size()) - 1)};
}

} // namespace

double SampleStats::MeanSample(Samples samples, std::int32_t first, std::int32_t last, double gain) {
    if (first > last) return 0;
    const auto [from, to] = clipped(samples, first, last);
    if (from > to) return 0;
    double sum = 0;
    for (std::int64_t i = from; i <= to; ++i)
        sum += samples[static_cast<std::size_t>(i)].channel0;
    // The divisor is the clipped count: records 5..20 of a ten-record buffer average five values.
    return sum / static_cast<double>(to - from + 1) * gain;
}

double SampleStats::PeakToPeakSample(Samples samples, std::int32_t first, std::int32_t last, double gain) {
    if (first > last) return 0;
    const auto [from, to] = clipped(samples, first, last);
    if (from > to) return 0;
    float hi = samples[static_cast<std::size_t>(from)].channel0;
    float lo = hi;
    for (std::int64_t i = from; i <= to; ++i) {
        const float v = samples[static_cast<std::size_t>(i)].channel0;
        if (hi >= v && lo > v) lo = v;
        if (hi < v) hi = v;
    }
    return (static_cast<double>(hi) - static_cast<double>(lo)) * gain;
}

double SampleStats::PeakAbsSample(Samples samples) {
    float peak = 0;
    for (const auto& r : samples)
        peak = std::max(peak, std::fabs(r.channel0));
    return peak;
}

bool SampleStats::CheckSampleKinds(Samples samples) {
    int run = 0;
    for (const auto& r : samples) {
        const std::int32_t code = r.driveState;
        // Different codes of the set share one run: 2, 3, 3, 6 returns true, while 2, 3, 0, 4
        // restarts at 1.
        run = (code == 2 || code == 3 || code == 4 || code == 6) ? run + 1 : 0;
        if (run >= 4) return true;
    }
    return false;
}

double SampleStats::MoveTime(double dist, double vel, double acc) {
    const double d = std::fabs(dist);
    // Distance spent speeding up and slowing down together. With vel 2 and acc 1 it is 4: a move
    // of 10 takes 6 / 2 + 4 = 7, while a move of 1 never reaches vel and takes 2.
    const double ramp = vel * vel / acc;
    if (ramp <= d) return (d - ramp) / vel + 2 * vel / acc;
    return 2 * std::sqrt(d / acc);
}

} // namespace halvane
