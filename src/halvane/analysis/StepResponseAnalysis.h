#pragma once
// The analysis of a captured position step: where the response finally settles,
// how long it takes to stay within 1 % of the step, whether it passes below the
// final level (first overshoot), comes back above it (second overshoot) and
// passes below again (ringing), whether the torque saturated, and how the next
// capture's length and the monitor's range factor adapt.
//
// The relative response is expected to fall toward its final level: it starts
// about one step away (1.0) and ends near 0. Band widths are 1 % of the step once
// the previous step showed overshoots (1.5 % otherwise), the upper band with the
// extra margin os2Floor; a return more than 3 % above the final level rings.
//
// Pure: the tuner passes the buffer and what it knows, and keeps the result as
// its fields; one analysis's numOS chooses the band widths of the next, and
// captureMs and scopeRangeFactor shape the next capture.

#include "halvane/analysis/AnalysisTraces.h"

#include "netlib/api/AcqSampleRec.h"

#include <cstdint>
#include <span>
#include <vector>

namespace halvane {

/// What the analysis reads of a completed buffer and of the tuner.
struct StepCapture {
    std::span<const netlib::AcqSampleRec> samples; ///< the buffer of trace 1 (0-based)
    double monGain = 0;                            ///< record value -> monitored units
    double samplePeriodMs = 0;
    double timeBaseMs = 0;        ///< of the capture (a sweep is ten divisions)
    bool analyzeStep = false;     ///< the buffer is a step response to analyse
    bool forceSettleCalc = false; ///< analyse every buffer (the ForceSettleCalc option)
    std::int32_t stepSize = 0;    ///< signed step in counts; 0: take stimValue1
    double stimValue1 = 0;        ///< the stimulus generator's first level value
    double os2Floor = 0;          ///< extra margin of the upper band
};

/// The tuner's fields the analysis owns (in and out: numOS, os1Ampl, captureMs and
/// scopeRangeFactor are read before they are written).
struct StepResponseResult {
    double refPosn = 0;       ///< final level relative to the step (1.0 = one step away)
    double settlingTime = -1; ///< ms: last time outside the 1 % band, interpolated
    double refCrossTime = -1; ///< ms from the first record: first at or below the final level
    double crossTime1 = -1;   ///< ms: the response passed below the lower band
    double crossTime2 = -1;   ///< ms: it came back above the upper band
    double crossTime3 = -1;   ///< ms: it passed below the lower band again
    double os1Ampl = 0;       ///< depth of the first overshoot below the final level
    double os2Ampl = 0;       ///< height of the second overshoot above it
    double prevOS1Ampl = 0;   ///< os1Ampl of the analysis before
    int numOS = 0;            ///< band crossings reached, 0 to 3
    bool ringing = false;
    bool trqSatAtStart = false; ///< torque saturated at record 1
    bool trqSatAtRef = false;   ///< torque saturated where the final level was first reached
    double captureMs = 0;       ///< capture length of the next step test
    double scopeRangeFactor = 0;
    /// The step the analysis used: the tuner's step size afterwards.
    std::int32_t stepSize = 0;
    /// The step flag as the analysis leaves it: cleared once a step was analysed.
    bool analyzeStep = false;
};

class StepResponseAnalysis {
public:
    /// Analyses in.samples into r. Writes traces.filtered1 (flagged), and for a tail
    /// that still moves traces.fftMag (flagged) and traces.filtered2 (scratch).
    static void run(const StepCapture& in, StepResponseResult& r, AnalysisTraces& traces);

    /// Trailing moving average of length records: element k is the mean of records
    /// first + k - length + 1 .. first + k, first = length - 1. A buffer shorter than
    /// length (or length < 1) gives the single element 0 at record 0.
    static std::vector<double> MovingAverage(std::span<const netlib::AcqSampleRec> samples,
                                             std::int32_t length, std::int32_t& first);

    /// The next step test's capture length: twice the settling time (75 to 2000 ms)
    /// when the settling time lies outside the middle third of the sweep, else as is.
    static double NextCaptureMs(double settlingTime, double timeBaseMs, double captureMs);
    /// The monitor's range factor after a buffer whose largest magnitude is peak:
    /// doubled near full scale (above 0.95), halved when the peak is small (below
    /// 0.4) and the factor above 1.5.
    static double NextScopeRangeFactor(double peak, double factor);

    /// The final level of the buffer in raw units (record values); fills
    /// traces.filtered1 and, when the tail still moves, the second-half spectrum and
    /// the long average.
    static double FindStepLevel(std::span<const netlib::AcqSampleRec> samples, double samplePeriodMs,
                                AnalysisTraces& traces);
};

} // namespace halvane
