#pragma once
// One position step of a tuning run as the run's result shows it: where the motor
// was, in percent of the step (0 where it started, 100 at the target), at each
// captured sample, with its overshoot and settling time.
//
// The samples are those of the run's own step test: the following error
// relative to the step (1 at the step, falling towards 0), as the step-response
// analysis reads it; the position is 100 x (1 - that). The overshoot is how far
// the position went past the level it came to rest at; the settling time is the
// analysis's (the last time outside 1 % of the step around that level).

#include "netlib/api/AcqSampleRec.h"

#include <cstdint>
#include <span>
#include <vector>

namespace halvane {

struct StepResponseResult;

struct ResponseStep {
    bool taken = false;
    std::int32_t stepCounts = 0;     ///< the step, signed (+: toward higher positions)
    std::vector<double> timeMs;      ///< from the first sample
    std::vector<double> positionPct; ///< 0: where the step began, 100: the target
    double restPct = 100;            ///< the level the motor came to rest at
    double overshootPct = 0;         ///< past the level the motor came to rest at
    double settlingMs = -1;          ///< -1: not known
    /// The motor was still outside the band at the end of the capture (the settling time is
    /// then the capture's length, not a settling time).
    bool settled = true;

    /// The step of a captured buffer: monGain turns a sample into counts, stepSize is the
    /// signed step in counts, analysis what the step-response analysis found in it.
    static ResponseStep fromCapture(std::span<const netlib::AcqSampleRec> samples, double monGain,
                                    std::int32_t stepSize, const StepResponseResult& analysis);
};

} // namespace halvane
