#pragma once
// What the tuner's four plot events carry to the auto-tune monitor after a
// capture (the captured trace, the short-filtered response, the smoothed
// spectrum and the spectrum), and the synthetic buffer of the FFT self-test.
// The tuner raises the events; these are their arguments, in declaration order.
// Arrays are views of the tuner's own buffers: valid until the next capture.

#include "halvane/analysis/AnalysisTraces.h"
#include "halvane/analysis/CaptureSetup.h"
#include "halvane/analysis/ResonanceAnalysis.h"
#include "halvane/analysis/StepResponseAnalysis.h"

#include "netlib/api/AcqSampleRec.h"

#include <QtCore/QString>

#include <cstdint>
#include <span>
#include <vector>

namespace halvane {

/// UpdateVariableScope: the captured trace with the step analysis's marks.
struct VariableScopePlot {
    QString varName;
    QString unitText;
    double gain = 0;
    std::span<const netlib::AcqSampleRec> samples;
    std::int32_t sampleUB = 0; ///< upper index of the samples, 0 for an empty buffer
    double settlingTime = -1;
    double crossTime1 = -1;
    double crossTime2 = -1;
    double crossTime3 = -1;
    double samplePeriodMs = 0;
};

/// UpdateFilteredScope1: the short-filtered response.
struct FilteredScope1Plot {
    QString caption; ///< the variable's name and " (Short Filter)"
    QString unitText;
    double gain = 0;
    std::span<const double> data;
    std::int32_t count = 0;
    double samplePeriodMs = 0;
};

/// UpdateFilteredScope2: the smoothed spectrum, on a frequency axis.
struct FilteredScope2Plot {
    QString caption; ///< "FFT (Filtered)"
    QString unitText;
    double gain = 1.0;
    std::span<const double> data;
    std::int32_t count = 0;
    double startHz = 0.0;
    double nyquistHz = 0;
    /// 1000 / period / (2 x upper index + 1): one bin more than the data has, so it
    /// reads slightly below the spectrum's own bin width; kept as the monitor
    /// expects it.
    double binWidthHz = 0;
};

/// UpdateScopeFFT: the spectrum with the resonance marker (-1 for none).
struct ScopeFftPlot {
    std::span<const double> fftMag;
    double sampleRateHz = 0;
    double markerHz = -1;
};

/// The FFT self-test's buffer: 512 records of 100 Hz (1.1) and 200 Hz (2.2) lines,
/// the monitor it claims and the spectrum of all of it.
struct TestFftData {
    std::vector<netlib::AcqSampleRec> samples;
    std::int32_t sampleUB = 0;
    MonitorReading monitor;
    std::vector<double> fftMag;
};

class AnalysisPlots {
public:
    static VariableScopePlot variableScope(const MonitorReading& monitor,
                                           std::span<const netlib::AcqSampleRec> samples,
                                           const StepResponseResult& step, double samplePeriodMs);
    static FilteredScope1Plot filteredScope1(const MonitorReading& monitor, const AnalysisTraces& traces,
                                             double samplePeriodMs);
    static FilteredScope2Plot filteredScope2(const MonitorReading& monitor, const AnalysisTraces& traces,
                                             double samplePeriodMs);
    static ScopeFftPlot scopeFft(const AnalysisTraces& traces, double samplePeriodMs,
                                 const ResonanceResult& resonance);

    /// The self-test's data at the acquisition's sample period; the tuner takes it
    /// as its buffer, monitor and spectrum and raises the captured-trace and
    /// spectrum plots.
    static TestFftData TestFFT(double samplePeriodMs);
};

} // namespace halvane
