/*
 * Turns the results of a capture's analyses into the arguments of the monitor's plots, and builds
 * a synthetic capture for the FFT self-test. The four plot functions copy names and numbers but
 * only view the sample and trace buffers, so those must outlive the plot and keep their size.
 * TestFFT instead returns data that owns its buffers.
 */
#include "halvane/analysis/AnalysisPlots.h"

#include "halvane/foundation/FFT.h"

#include <cmath>

namespace halvane {

namespace {

std::int32_t countOf(const std::vector<double>& v) {
    return static_cast<std::int32_t>(v.size());
}

} // namespace

VariableScopePlot AnalysisPlots::variableScope(const MonitorReading& monitor,
                                               std::span<const netlib::AcqSampleRec> samples,
                                               const StepResponseResult& step, double samplePeriodMs) {
    VariableScopePlot p;
    p.varName = monitor.varName;
    p.unitText = monitor.unitText;
    p.gain = monitor.gain;
    p.samples = samples;
    // 512 samples give 511. An empty buffer gives 0, the same as a single sample, so only samples
    // tells the two apart.
    p.sampleUB = samples.empty() ? 0 : static_cast<std::int32_t>(samples.size() - 1);
    p.settlingTime = step.settlingTime;
    p.crossTime1 = step.crossTime1;
    p.crossTime2 = step.crossTime2;
    p.crossTime3 = step.crossTime3;
    p.samplePeriodMs = samplePeriodMs;
    return p;
}

FilteredScope1Plot AnalysisPlots::filteredScope1(const MonitorReading& monitor, const AnalysisTraces& traces,
                                                 double samplePeriodMs) {
    FilteredScope1Plot p;
    p.caption = monitor.varName + QStringLiteral(" (Short Filter)");
    p.unitText = monitor.unitText;
    p.gain = monitor.gain;
    // AnalysisTraces::settleForPlots must run before this view is taken, as it may resize the
    // vector.
    p.data = traces.filtered1;
    p.count = countOf(traces.filtered1);
    p.samplePeriodMs = samplePeriodMs;
    return p;
}

FilteredScope2Plot AnalysisPlots::filteredScope2(const MonitorReading& monitor, const AnalysisTraces& traces,
                                                 double samplePeriodMs) {
    FilteredScope2Plot p;
    p.caption = QStringLiteral("FFT (Filtered)");
    p.unitText = monitor.unitText;
    p.data = traces.filtered2;
    p.count = countOf(traces.filtered2);
    p.nyquistHz = 1000 / samplePeriodMs / 2;
    const double upper = static_cast<double>(traces.filtered2.size()) - 1;
    // With 0.5 ms and 256 values, upper is 255 and the width is 2000 / 511, about 3.91 Hz; a
    // settled trace of one element gives the divisor 1.
    p.binWidthHz = 1000 / samplePeriodMs / (2 * upper + 1);
    return p;
}

ScopeFftPlot AnalysisPlots::scopeFft(const AnalysisTraces& traces, double samplePeriodMs,
                                     const ResonanceResult& resonance) {
    ScopeFftPlot p;
    p.fftMag = traces.fftMag;
    p.sampleRateHz = 1000 / samplePeriodMs;
    // resonFreq counts only when resonating is set; otherwise -1 tells the plot to show no marker.
    p.markerHz = resonance.resonating ? resonance.resonFreq : -1;
    return p;
}

TestFftData AnalysisPlots::TestFFT(double samplePeriodMs) {
    constexpr int Count = 512;
    constexpr double TwoPi = 6.2831853;
    // At 0.5 ms this is about 0.314 radians, or 20 records per cycle; w2 is twice that, 10 records
    // per cycle.
    const double w1 = samplePeriodMs / 1000 * 100 * TwoPi; // radians per record of 100 Hz
    const double w2 = samplePeriodMs / 1000 * 200 * TwoPi; // and of 200 Hz
    TestFftData d;
    d.samples.resize(Count);
    for (int i = 0; i < Count; ++i) {
        netlib::AcqSampleRec& r = d.samples[static_cast<std::size_t>(i)];
        r.channel0Valid = -1;
        r.channel0 = static_cast<float>(2.2 * std::sin(i * w2) + 1.1 * std::sin(i * w1));
        r.timeMs = i * samplePeriodMs;
    }
    d.sampleUB = Count - 1;
    d.monitor = {QStringLiteral("Fake Data"), QStringLiteral("ticks/fortnight"), 5};
    FFT::fftMagnitude(d.samples, 0, Count - 1, d.fftMag);
    return d;
}

} // namespace halvane
