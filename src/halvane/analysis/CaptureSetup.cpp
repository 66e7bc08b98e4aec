/*
 * Turns a requested sweep length and sample period into a time base, optionally stretching or
 * trimming the sweep to a power-of-two sample count.
 */
#include "halvane/analysis/CaptureSetup.h"

#include <algorithm>
#include <cmath>

namespace halvane {

std::int64_t CaptureSetup::SweepSampleCount(double sweepMs, double samplePeriodMs) {
    // at least one sample: the callers pass sweeps of many
    const auto n =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(std::nearbyint(sweepMs / samplePeriodMs)));
    auto e = static_cast<int>(std::floor(std::log(static_cast<double>(n)) / std::log(2.0)));
    // For n = 1100, e stays 10 because 1024 > 990; for n = 1200, 1024 fails against 1080 and e
    // becomes 11.
    if (!(std::ldexp(1.0, e) > 0.9 * static_cast<double>(n))) ++e;
    return std::int64_t{1} << e;
}

double CaptureSetup::SweepTimeBaseMs(double sweepMs, bool roundPow2, double samplePeriodMs) {
    if (!roundPow2) return sweepMs / 10;
    const auto count = static_cast<double>(SweepSampleCount(sweepMs, samplePeriodMs));
    return std::floor(count * samplePeriodMs / 10) + 1;
}

} // namespace halvane
