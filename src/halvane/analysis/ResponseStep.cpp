#include "halvane/analysis/ResponseStep.h"

#include "halvane/analysis/StepResponseAnalysis.h"

#include <algorithm>
#include <cmath>

namespace halvane {

ResponseStep ResponseStep::fromCapture(std::span<const netlib::AcqSampleRec> samples, double monGain,
                                       std::int32_t stepSize, const StepResponseResult& analysis) {
    ResponseStep s;
    if (samples.empty() || stepSize == 0) return s;
    const double step = std::abs(static_cast<double>(stepSize));
    const double t0 = samples.front().timeMs;
    s.timeMs.reserve(samples.size());
    s.positionPct.reserve(samples.size());
    for (const netlib::AcqSampleRec& r : samples) {
        s.timeMs.push_back(r.timeMs - t0);
        s.positionPct.push_back(100.0 * (1.0 - r.channel0 * monGain / step));
    }
    // The level the motor came to rest at, as the analysis found it (relative error).
    s.restPct = 100.0 * (1.0 - analysis.refPosn);
    const double peak = *std::max_element(s.positionPct.begin(), s.positionPct.end());
    s.overshootPct = std::max(0.0, peak - s.restPct);
    s.settlingMs = analysis.settlingTime;
    // A settling time in the last twentieth of the capture: the motor had not settled.
    const double length = s.timeMs.back();
    s.settled = analysis.settlingTime >= 0 && analysis.settlingTime < 0.95 * length;
    s.stepCounts = stepSize;
    s.taken = true;
    return s;
}

} // namespace halvane
