#include "halvane/analysis/ResonanceAnalysis.h"

#include "halvane/foundation/FFT.h"
#include "halvane/analysis/SampleStats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvane {

namespace {

constexpr std::int32_t TrackingVariable = 27;

std::int64_t toLong(double v) {
    return static_cast<std::int64_t>(std::nearbyint(v)); // halves to the even neighbour
}

/// The highest bin of a run of low-level bins.
struct RunPeak {
    double level = -std::numeric_limits<double>::infinity();
    double freq = -1;
    double ampl = 0;
    double fir = 0;
};

} // namespace

void ResonanceAnalysis::CenteredMovingAverage(const std::vector<double>& src, std::vector<double>& dst,
                                              std::int32_t length) {
    dst.clear();
    if (src.empty()) return;
    const auto ub = static_cast<std::int64_t>(src.size()) - 1;
    std::int64_t len = length;
    if (static_cast<double>(ub) / 2 < static_cast<double>(len)) len = toLong(static_cast<double>(ub) / 4);
    len = std::max<std::int64_t>(len, 1); // a window of no element has no mean
    const std::int64_t last = toLong(static_cast<double>(ub) / 2);
    dst.assign(static_cast<std::size_t>(last + 1), 0.0);
    const std::int64_t half = len / 2;
    const auto fill = [&](std::int64_t from, std::int64_t to, double v) {
        for (std::int64_t k = std::max<std::int64_t>(from, 0); k <= to; ++k)
            dst[static_cast<std::size_t>(k)] = v;
    };
    double sum = 0;
    for (std::int64_t i = 0; i <= last; ++i) {
        sum += src[static_cast<std::size_t>(i)];
        const double mean = sum / static_cast<double>(len);
        if (i == len - 1) {
            fill(0, std::min(i - half, last), mean);
            sum -= src[static_cast<std::size_t>(i - len + 1)];
        } else if (i == last) {
            fill(i - half, last, mean);
        } else if (i > len - 1) {
            dst[static_cast<std::size_t>(i - half)] = mean;
            sum -= src[static_cast<std::size_t>(i - len + 1)];
        }
    }
}

double ResonanceAnalysis::StepResonFilterHz(std::span<const netlib::AcqSampleRec> samples,
                                            double samplePeriodMs, bool stepResonance) {
    constexpr double Floor = 50;
    if (!stepResonance || samples.size() < 3) return Floor;
    const auto ub = static_cast<std::int32_t>(samples.size() - 1);
    // the mean raw value from record 2 on (the mean in the variable's units over the gain)
    const double mean = SampleStats::MeanSample(samples, 2, ub, 1.0);
    const float s0 = samples[2].channel0;
    const bool falling = s0 - mean >= 0;
    const float half = s0 / 2; // half the record's value, not the midpoint toward the mean
    for (std::int32_t i = 2; i <= ub; ++i) {
        const float v = samples[static_cast<std::size_t>(i)].channel0;
        if (falling ? v < half : v >= half) {
            const double n = i + 1;
            return SampleStats::Max(Floor, 4000 / (6 * n * samplePeriodMs));
        }
    }
    return Floor;
}

ResonanceResult ResonanceAnalysis::scanSpectrum(const std::vector<double>& fftMag, double binWidthHz,
                                                double fLowHz, bool tracking, bool trqGainAdjustable,
                                                const ResonanceSettings& st, std::vector<double>& filtered2) {
    ResonanceResult r;
    r.binWidthHz = binWidthHz;
    r.fLowHz = fLowHz;
    if (fftMag.empty()) {
        filtered2.clear();
        return r;
    }
    // the smoothing window in bins (a setting: kept within what a Long holds)
    const double window = std::clamp(st.FFTFiltLen / binWidthHz, 0.0, 2147483647.0);
    r.filterLength = static_cast<std::int32_t>(toLong(window));
    CenteredMovingAverage(fftMag, filtered2, r.filterLength);

    const double highFreqFactor = std::pow(10.0, st.ResonHighFreqAmplAdj / 20);
    // A bin's level (20 log10 of its ratio over the smoothed spectrum) costs far more than the
    // rest of the scan: it is taken only where it can change a result, for a ratio above the best
    // so far or above the threshold's. The margin leaves every comparison of levels as it is.
    constexpr double Margin = 1 - 1e-9;
    const double threshRatio = std::pow(10.0, st.ResonThreshDb / 20) * Margin;
    double bestRatio = Margin; // the level of 0 dB that resonLvl starts at
    double runBestRatio = 0;
    double candidate = -1;
    int runCount = 0;
    RunPeak run;
    bool rising = false;
    double previous = fftMag[0];
    const auto last = std::min(static_cast<std::int64_t>(filtered2.size()) - 1,
                               static_cast<std::int64_t>(fftMag.size()) - 1);
    for (std::int64_t i = 0; i <= last; ++i) {
        const double mag = fftMag[static_cast<std::size_t>(i)];
        const double fir = filtered2[static_cast<std::size_t>(i)];
        const double f = static_cast<double>(i) * binWidthHz;
        const double a = (f < 1000 || tracking) ? mag : highFreqFactor * mag;
        const double prev = previous;
        previous = a;
        if (f <= fLowHz) continue;
        rising = rising || prev < a;
        if (!(fir > 0 && rising && mag > 0)) continue;
        const double ratio = mag / fir;
        const auto levelOf = [ratio] { return 20 * std::log10(ratio); };

        if (tracking) {
            if (a > st.ResonMinTrackAmplThresh && ratio > bestRatio) {
                const double level = levelOf();
                if (r.resonLvl < level) {
                    r.resonLvl = level;
                    r.resonAmpl = a;
                    r.resonFIR = fir;
                    candidate = f;
                    bestRatio = ratio * Margin;
                }
            }
        } else if (a > st.ResonMinAmplThresh) {
            if (ratio > std::min(bestRatio, threshRatio)) {
                const double level = levelOf();
                if (r.resonAmpl < a && level > st.ResonThreshDb) {
                    r.resonAmpl = a;
                    r.resonFIR = fir;
                    r.resonFreq = f;
                }
                if (r.resonLvl < level) {
                    r.resonLvl = level;
                    candidate = f;
                    bestRatio = ratio * Margin;
                }
            }
        } else if (trqGainAdjustable && a > st.ResonLowMinAmplThresh) {
            ++runCount;
            if (ratio > runBestRatio) {
                const double level = levelOf();
                if (level > run.level) {
                    run = {level, f, a, fir};
                    runBestRatio = ratio * Margin;
                }
            }
        } else {
            // the run ends here; one of five bins or more is judged on its highest bin
            if (runCount >= 5) {
                if (r.resonAmpl < run.ampl && run.level > st.ResonLowThreshDb) {
                    r.resonAmpl = run.ampl;
                    r.resonFIR = run.fir;
                    r.resonFreq = run.freq;
                }
                r.resonLowLvl = std::max(r.resonLowLvl, run.level);
            }
            runCount = 0;
            run = {};
            runBestRatio = 0;
        }
    }
    if (r.resonFreq < 0) r.resonFreq = candidate;
    r.resonating = tracking ? r.resonLvl > st.ResTrackingThreshDb
                            : (r.resonLvl > st.ResonThreshDb || r.resonLowLvl > st.ResonLowThreshDb);
    return r;
}

ResonanceResult ResonanceAnalysis::run(const ResonanceCapture& in, AnalysisTraces& traces) {
    traces.fftMag.clear();
    const auto ub = static_cast<std::int32_t>(in.samples.size()) - 1;
    FFT::fftMagnitude(in.samples, 0, ub, traces.fftMag);

    const bool tracking = in.monitoredVariable == TrackingVariable;
    if (!tracking) {
        // the spectrum in units of a monitor gain of 25
        if (std::nearbyint(in.monGain * 100) / 100 != 25)
            for (double& m : traces.fftMag)
                m *= in.monGain / 25;
    } else {
        // in units of 30 degrees of rotation
        for (double& m : traces.fftMag)
            m *= in.monGain / (in.countsPerRev * 30 / 360);
    }
    traces.fftReady = true;

    const double nyquist = 1000 / in.samplePeriodMs / 2;
    const double n2 = static_cast<double>(traces.fftMag.size()) / 2;
    const double binWidth = n2 > 0 ? nyquist / n2 : 0;
    const double fLow = StepResonFilterHz(in.samples, in.samplePeriodMs, in.stepResonance);
    ResonanceResult r = scanSpectrum(traces.fftMag, binWidth, fLow, tracking, in.trqGainAdjustable,
                                     in.settings, traces.filtered2);
    r.nyquistHz = nyquist;
    traces.filtered2Ready = true;
    return r;
}

} // namespace halvane
