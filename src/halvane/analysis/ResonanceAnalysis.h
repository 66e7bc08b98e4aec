#pragma once
// The resonance check of a captured buffer: the spectrum of the whole capture,
// smoothed by a centred moving average, and a search above a lower frequency
// limit for a bin that stands out of the smoothed spectrum by more than a
// threshold in dB.
//
// Three searches share one pass over the bins:
// - normal: bins above the minimum amplitude; the loudest bin above ResonThreshDb
//   is the resonance, the highest level over all of them is ResonLvl;
// - low level (only while the torque gains are adjustable): runs of at least
//   five bins between the two minimum amplitudes; a run is judged on its highest
//   bin, whose level becomes ResonLowLvl and which is the resonance when its level
//   passes ResonLowThreshDb;
// - tracking (the monitored variable is the following error, 27): the highest
//   level over the bins above the tracking minimum, against ResTrackingThreshDb.
// Above 1000 Hz a bin's amplitude is lowered by ResonHighFreqAmplAdj before the
// amplitude tests (not for tracking); its level uses the unadjusted bin.

#include "halvane/analysis/AnalysisTraces.h"

#include "netlib/api/AcqSampleRec.h"

#include <cstdint>
#include <span>
#include <vector>

namespace halvane {

/// The persisted thresholds of the check (their second numeric view), with their
/// defaults.
struct ResonanceSettings {
    double ResonMinAmplThresh = 0.006;
    double ResonThreshDb = 10;
    double ResonLowMinAmplThresh = 0.001;
    double ResonLowThreshDb = 18;
    double ResonMinTrackAmplThresh = 0.001;
    double ResTrackingThreshDb = 2;
    double FFTFiltLen = 230;           ///< Hz
    double ResonHighFreqAmplAdj = -10; ///< dB
};

/// What the check reads of a completed buffer, the node and the tuner.
struct ResonanceCapture {
    std::span<const netlib::AcqSampleRec> samples; ///< the buffer of trace 1 (0-based)
    double monGain = 0;
    double samplePeriodMs = 0;
    std::int32_t monitoredVariable = 0; ///< monitor port 0's variable; 27 selects tracking
    double countsPerRev = 0;            ///< CountsPerRev (tracking scale)
    bool trqGainAdjustable = false;     ///< enables the low-level search
    bool stepResonance = false;         ///< the stimulus generator's mode value is exactly 3
    ResonanceSettings settings;
};

/// The tuner's fields the check sets.
struct ResonanceResult {
    bool resonating = false;
    double resonLvl = 0;    ///< dB: highest peak over smoothed among qualifying bins
    double resonLowLvl = 0; ///< dB: the same for the low-level search
    double resonFreq = -1;  ///< Hz of the chosen bin, -1 when none
    double resonAmpl = 0;   ///< its (adjusted) magnitude
    double resonFIR = 0;    ///< the smoothed magnitude at that bin
    // how the spectrum was read
    double nyquistHz = 0;
    double binWidthHz = 0;
    double fLowHz = 0;             ///< bins at or below are not searched
    std::int32_t filterLength = 0; ///< bins of the centred moving average
};

class ResonanceAnalysis {
public:
    /// The check of in.samples: traces.fftMag gets the scaled spectrum of the whole
    /// capture and traces.filtered2 its smoothed first half (both flagged). A buffer
    /// of fewer than two records has no spectrum: both stay empty, nothing is found.
    static ResonanceResult run(const ResonanceCapture& in, AnalysisTraces& traces);

    /// The search over a scaled spectrum with the given bin width (the part of run
    /// after the FFT and the scaling); fills filtered2 with the smoothed first half.
    static ResonanceResult scanSpectrum(const std::vector<double>& fftMag, double binWidthHz, double fLowHz,
                                        bool tracking, bool trqGainAdjustable,
                                        const ResonanceSettings& settings, std::vector<double>& filtered2);

    /// dst = the first half of src (elements 0 .. (size - 1) / 2 rounded), each the
    /// mean of the length elements centred on it; both ends hold the first and last
    /// full-window mean. A length over half the spectrum becomes a quarter of it; a
    /// length below 1 is taken as 1.
    static void CenteredMovingAverage(const std::vector<double>& src, std::vector<double>& dst,
                                      std::int32_t length);

    /// The lower frequency limit of the search: 50 Hz, or for a step-resonance
    /// capture 4000 / (6 x n x period) when the response from record 2 on first
    /// crosses half its value after n records (at least 50).
    static double StepResonFilterHz(std::span<const netlib::AcqSampleRec> samples, double samplePeriodMs,
                                    bool stepResonance);
};

} // namespace halvane
