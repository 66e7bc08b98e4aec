/*
 * Judges a captured step response: where it came to rest, when it settled and how it swung past
 * that level. The rest level is found first, and finding it also leaves the short moving average
 * in the traces, which the settling search then reads, so that order matters. The level is next
 * rescaled to a fraction of the step, and a state machine walks the raw records for crossings. The
 * result object carries over between captures: its previous overshoot count sets the thresholds
 * for this one.
 */
#include "halvane/analysis/StepResponseAnalysis.h"

#include "halvane/foundation/FFT.h"
#include "halvane/analysis/SampleStats.h"

#include <algorithm>
#include <cmath>

namespace halvane {

namespace {

using Samples = std::span<const netlib::AcqSampleRec>;

std::int64_t toLong(double v) {
    return static_cast<std::int64_t>(std::nearbyint(v)); // halves to the even neighbour
}

bool torqueSaturated(std::int32_t code) {
    return code == 4 || code == 3;
}

/// The ringing period in records of the spectrum of the buffer's second half
/// (first bin above 0.05 from bin 1 up to the middle), 0 when none stands out.
std::int64_t ringingPeriod(const std::vector<double>& mag, std::int64_t first) {
    if (mag.empty()) return 0;
    const auto n = static_cast<std::int64_t>(mag.size()) - 1; // upper - lower bound
    // The search stops at the middle bin. Bin b means b cycles over n records, so the period is n
    // / b: with n = 1000 and the first strong bin at 20, it is 50 records.
    const std::int64_t last = toLong(static_cast<double>(first + n) - static_cast<double>(n) / 2.0);
    for (std::int64_t i = first + 1; i <= last; ++i)
        if (mag[static_cast<std::size_t>(i - first)] > 0.05)
            return toLong(static_cast<double>(n) / static_cast<double>(i - first));
    return 0;
}

} // namespace

// Trailing average kept as a running sum: element j is the mean of records j .. j + length - 1 and
// belongs to record j + first, the window's last. A length below 1 or longer than the buffer gives
// a single 0 with first = 0.
std::vector<double> StepResponseAnalysis::MovingAverage(Samples samples, std::int32_t length,
                                                        std::int32_t& first) {
    const auto ub = static_cast<std::int64_t>(samples.size()) - 1;
    if (length < 1 || static_cast<std::int64_t>(length) - 1 > ub) {
        first = 0;
        return {0.0};
    }
    first = length - 1;
    std::vector<double> result(static_cast<std::size_t>(ub - first + 1));
    double sum = 0;
    for (std::int64_t i = 0; i <= ub; ++i) {
        sum += samples[static_cast<std::size_t>(i)].channel0;
        if (i >= first) {
            result[static_cast<std::size_t>(i - first)] = sum / length;
            sum -= samples[static_cast<std::size_t>(i - length + 1)].channel0;
        }
    }
    return result;
}

double StepResponseAnalysis::FindStepLevel(Samples samples, double samplePeriodMs, AnalysisTraces& traces) {
    const auto ub = static_cast<std::int64_t>(samples.size()) - 1;
    // short filter: 6 ms, at most a twentieth of the buffer, at least 4 records
    std::int64_t l1 = toLong(6 / samplePeriodMs);
    if (static_cast<double>(ub) / 20 < static_cast<double>(l1)) l1 = toLong(static_cast<double>(ub) / 20);
    l1 = std::max<std::int64_t>(l1, 4);
    traces.filtered1 = MovingAverage(samples, static_cast<std::int32_t>(l1), traces.filtered1First);
    traces.filtered1Ready = true;
    const std::vector<double>& f1 = traces.filtered1;
    const std::int64_t first1 = traces.filtered1First;
    const std::int64_t last1 = first1 + static_cast<std::int64_t>(f1.size()) - 1;
    const double lastLevel = f1.back();

    // a tail that stays within 0.01 has settled
    const std::int64_t start =
        toLong(0.75 * static_cast<double>(last1 - first1) + static_cast<double>(first1));
    double hi = f1[static_cast<std::size_t>(start - first1)], lo = hi;
    for (std::int64_t i = start + 1; i <= last1; ++i) {
        const double v = f1[static_cast<std::size_t>(i - first1)];
        lo = std::min(v, lo);
        hi = std::max(v, hi);
    }
    if (hi - lo <= 0.01) return lastLevel;

    // The tail still moves: average over the ringing period (at least ten short
    // filters) and take the latest point where the two averages agree.
    const auto mid = static_cast<std::int32_t>(toLong(static_cast<double>(ub) / 2));
    traces.fftMag.clear();
    FFT::fftMagnitude(samples, mid, static_cast<std::int32_t>(ub), traces.fftMag);
    traces.fftReady = true;
    const std::int64_t l2 = std::max(10 * l1, ringingPeriod(traces.fftMag, mid));
    std::int32_t first2 = 0;
    traces.filtered2 =
        MovingAverage(samples, static_cast<std::int32_t>(std::min<std::int64_t>(l2, INT32_MAX)), first2);
    // When the long window does not fit, MovingAverage reports first2 = 0, which is below first1
    // (at least 3 by now); a window that fits starts later than first1.
    const std::vector<double>& f2 = traces.filtered2;
    // a buffer too short for the long filter leaves nothing to compare
    if (first2 < first1) return lastLevel;
    for (auto i = first2 + static_cast<std::int64_t>(f2.size()) - 1; i >= first2; --i) {
        const double v2 = f2[static_cast<std::size_t>(i - first2)];
        if (std::fabs(v2 - f1[static_cast<std::size_t>(i - first1)]) < 0.005) return v2;
    }
    return lastLevel;
}

double StepResponseAnalysis::NextCaptureMs(double settlingTime, double timeBaseMs, double captureMs) {
    const double sweep = 10 * timeBaseMs;
    // A settling time in the middle third of the sweep keeps the capture length. For a 100 ms
    // sweep, 80 gives 160, and 20 gives 40, which is raised to 75.
    if (settlingTime > sweep * 2 / 3 || settlingTime < sweep / 3)
        return SampleStats::Max(SampleStats::Min(2 * settlingTime, 2000.0), 75.0);
    return captureMs;
}

double StepResponseAnalysis::NextScopeRangeFactor(double peak, double factor) {
    if (peak > 0.95) factor = 2 * factor;
    if (peak < 0.4 && factor > 1.5) factor = factor / 2;
    return factor;
}

void StepResponseAnalysis::run(const StepCapture& in, StepResponseResult& r, AnalysisTraces& traces) {
    r.crossTime1 = r.crossTime2 = r.crossTime3 = -1;
    r.settlingTime = -1;
    r.refCrossTime = -1;
    r.ringing = false;
    r.stepSize = in.stepSize;
    r.analyzeStep = in.analyzeStep;
    if (!in.analyzeStep && !in.forceSettleCalc) return;
    if (in.samples.empty()) return; // a failed capture is not analysed
    r.prevOS1Ampl = r.os1Ampl;
    r.os1Ampl = -1;
    r.os2Ampl = -1;
    if (r.stepSize == 0) r.stepSize = static_cast<std::int32_t>(toLong(in.stimValue1));

    const double rawLevel = FindStepLevel(in.samples, in.samplePeriodMs, traces);
    r.refPosn = rawLevel;
    // With a zero gain the level cannot be scaled: refPosn stays in raw record units and
    // settlingTime stays -1.
    if (in.monGain == 0) return;

    const double step = std::fabs(static_cast<double>(r.stepSize));
    const double period = in.samplePeriodMs;

    // settling: the last short-filtered point more than 1 % of the step from the final level
    const double band = step * 0.01 / in.monGain;
    const std::vector<double>& f1 = traces.filtered1;
    const std::int64_t first1 = traces.filtered1First;
    const std::int64_t last1 = first1 + static_cast<std::int64_t>(f1.size()) - 1;
    const auto f1At = [&](std::int64_t k) { return f1[static_cast<std::size_t>(k - first1)]; };
    r.settlingTime = static_cast<double>(first1) * period;
    for (std::int64_t k = last1 - 1; k >= first1; --k) {
        const double dev = std::fabs(f1At(k) - rawLevel);
        if (dev > band) {
            // Point k is outside and k + 1 was already found inside, so the crossing is
            // interpolated: deviations of 8 and 2 on the same side with a band of 5 give 0.5. At k
            // = last1 - 1 the next point was not tested, so the time becomes that of the final
            // record.
            const double frac = k == last1 - 1 ? 1.0 : (dev - band) / std::fabs(f1At(k) - f1At(k + 1));
            r.settlingTime = (static_cast<double>(k) + frac) * period;
            break;
        }
    }

    if (in.analyzeStep) r.captureMs = NextCaptureMs(r.settlingTime, in.timeBaseMs, r.captureMs);

    r.refPosn = in.monGain * rawLevel / step;
    const double ref = r.refPosn;
    // Read before numOS is overwritten at the end. A swing counted last time needs only 1 % of the
    // step instead of 1.5 % to count again, so the count holds steadier between similar captures.
    const int prevNumOS = r.numOS;
    const double lowerBand = prevNumOS > 0 ? 0.01 : 0.015;

    const Samples s = in.samples;
    r.trqSatAtRef = false;
    r.trqSatAtStart = s.size() > 1 && torqueSaturated(s[1].driveState);

    // Counts the crossings so far: y falls towards ref, passes below it (1), comes back above (2)
    // and drops below again (3). Each threshold lies beyond ref on the side being waited for, so
    // small movement around ref does not advance the state.
    int state = 0;
    double threshold = ref - lowerBand;
    bool firstReach = true;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const double y = s[i].channel0 * in.monGain / step;
        const double t = static_cast<double>(i) * period;
        if (state == 0) {
            if (firstReach && y <= ref) {
                firstReach = false;
                r.refCrossTime = s[i].timeMs - s[0].timeMs;
                r.trqSatAtRef = torqueSaturated(s[i].driveState);
            }
            // Starts from -1 and stays negative when y never gets down to ref: a closest approach
            // of 0.2 above it gives -0.2.
            r.os1Ampl = SampleStats::Max(r.os1Ampl, ref - y);
            if (y < threshold) {
                state = 1;
                r.crossTime1 = t;
                threshold = ref + (prevNumOS > 1 ? 0.01 : 0.015) + in.os2Floor;
            }
        } else if (state == 1) {
            r.os1Ampl = SampleStats::Max(r.os1Ampl, ref - y);
            r.os2Ampl = SampleStats::Max(r.os2Ampl, y - ref);
            if (y > threshold) {
                state = 2;
                r.crossTime2 = t;
                // A return swing this large on the crossing record already counts as ringing; the
                // scan ends in state 2 with crossTime3 left at -1.
                if (y > ref + 0.03 + in.os2Floor) {
                    r.ringing = true;
                    break;
                }
                threshold = ref - (prevNumOS > 2 ? 0.01 : 0.015);
            }
        } else {
            r.os2Ampl = SampleStats::Max(r.os2Ampl, y - ref);
            if (y > ref + 0.03) r.ringing = true;
            if (y < threshold) {
                r.crossTime3 = t;
                state = 3;
                r.ringing = true;
                break;
            }
        }
    }

    r.scopeRangeFactor = NextScopeRangeFactor(SampleStats::PeakAbsSample(s), r.scopeRangeFactor);

    // Reached only after a full analysis; the returns for an empty buffer or a zero gain leave
    // this flag as passed in and numOS at its earlier count.
    r.analyzeStep = false;
    r.numOS = state;
}

} // namespace halvane
