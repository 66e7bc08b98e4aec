#pragma once
// The auto-tune monitor's three graphs as data: the captured scope samples with their
// four cursors ("Scope Data"), the short-filtered samples ("Filtered Scope Data"), and
// the spectrum on a logarithmic axis with its resonance marker and the filtered
// spectrum laid over it ("FFT of Scope Data"). Each tuner plot event becomes the
// graph's new plot here; the window shows the plots (NTGraph::showPlot) and keeps
// nothing of its own. What goes where follows AutoTuneMonitorRules.
//
// A capture that brings nothing for a graph (the tuner sends a single 0 for a trace it
// did not compute: no step was analysed, no spectrum was taken) leaves that graph empty
// with its caption saying so, not a point at 0 on a collapsed axis. The graphs of the
// run's last step (a capture with a filtered step) are kept: when a run ends on a capture
// that was no step, the graphs go back to that step, its spectrum and its filtered step,
// captioned as the run's last step.

#include "controls/GraphPlot.h"
#include "netlib/api/AcqSampleRec.h"

#include <QtCore/QString>
#include <array>
#include <optional>
#include <vector>

namespace halvane {

class AutoTuneMonitorPlots {
public:
    enum Graph { Scope, Filtered, Spectrum, kGraphs };

    /// The graphs as the window loads: captioned and empty, every cursor hidden.
    AutoTuneMonitorPlots();

    const controls::GraphPlot& plot(Graph g) const { return m_plots[static_cast<std::size_t>(g)]; }

    /// The captured samples from 0 to lastIndex, at samplePeriodMs, times yScale; the
    /// point marker at the first sample past mark0 and the lines at mark1 to mark3
    /// (a mark below 0 hides its cursor). Nothing captured (lastIndex < 1): a captioned
    /// graph with no points, the ranges kept.
    void scope(const QString& caption, const QString& yLabel, double yScale,
               const std::vector<netlib::AcqSampleRec>& samples, int lastIndex,
               const std::array<double, 4>& marks, double samplePeriodMs);
    /// The short-filtered samples (count < 1: a captioned graph with no points).
    void filtered(const QString& caption, const QString& yLabel, double yScale,
                  const std::vector<double>& data, int count, double samplePeriodMs);

    /// The resonance thresholds the marker's colour is judged by.
    struct Thresholds {
        double minAmpl;
        double lowMinAmpl;
    };
    /// The spectrum's bins 1 to N / 2, the marker at markerHz (hidden below 0), coloured
    /// by its bin's amplitude when thresholds are given; the Y range in decades from the
    /// exponent boxes' texts or the data.
    void spectrum(const std::vector<double>& spectrum, double sampleRateHz, double markerHz,
                  std::optional<Thresholds> thresholds, const QString& minExpText, const QString& maxExpText);
    /// The filtered spectrum over the last spectrum, at binHz a point; the ranges stay.
    void filteredSpectrum(const QString& caption, const QString& yLabel, double yScale,
                          const std::vector<double>& data, int count, double binHz);

    /// A run starts: the last step of an earlier run is forgotten.
    void runStarted();
    /// The run has ended: true when the graphs went back to its last step.
    bool runEnded();
    /// The caption suffix of the graphs of a run's last step, shown after the run.
    static const QString kLastStep;
    /// What the filtered graph's caption says after the capture's caption when the capture
    /// brought no filtered step; the spectrum graph's caption when it brought no spectrum.
    static const QString kNoFilteredStep;
    static const QString kNoSpectrum;

private:
    controls::GraphPlot& at(Graph g) { return m_plots[static_cast<std::size_t>(g)]; }
    /// A time graph cleared to one empty trace, with its caption and labels.
    controls::GraphPlot::Trace& newTimeTrace(Graph g, const QString& caption, const QString& yLabel);

    std::array<controls::GraphPlot, kGraphs> m_plots;
    /// The capture on show has a filtered step (it was analysed as a step).
    bool m_captureIsStep = false;
    /// The graphs of the run's last step.
    std::optional<std::array<controls::GraphPlot, kGraphs>> m_lastStep;
};

} // namespace halvane
