#include "halvane/tuning/monitor/AutoTuneMonitorPlots.h"

#include <cmath>

#include "halvane/tuning/monitor/AutoTuneMonitorRules.h"

namespace halvane {

namespace R = AutoTuneMonitorRules;
using controls::GraphPlot;

namespace {
constexpr long kPoint = 0;        // NTGraph::CursorPoint
constexpr long kVerticalLine = 2; // NTGraph::CursorVerticalLine

GraphPlot emptyGraph(const QString& caption, const QString& xLabel, GraphPlot::Ranges ranges) {
    GraphPlot p;
    p.caption = caption;
    p.xLabel = xLabel;
    p.ranges = ranges;
    return p;
}

/// The trace's n points, to be written: storage of the trace's own (the graph that
/// showed the last ones keeps those), filled in place rather than appended one by one.
QPointF* pointsOf(GraphPlot::Trace& trace, std::size_t n) {
    trace.points.resize(static_cast<qsizetype>(n));
    return trace.points.data();
}

GraphPlot::Cursor hiddenCursor(const QColor& colour, long style) {
    GraphPlot::Cursor c;
    c.colour = colour;
    c.style = style;
    return c;
}
} // namespace

const QString AutoTuneMonitorPlots::kLastStep = QStringLiteral(" - the run's last step");
const QString AutoTuneMonitorPlots::kNoFilteredStep =
    QStringLiteral(": nothing to show (no step was analysed in this capture)");
const QString AutoTuneMonitorPlots::kNoSpectrum =
    QStringLiteral("FFT of Scope Data: nothing to show (no spectrum was taken of this capture)");

namespace {
/// The tuner's stand-in for a trace it did not compute: a single 0 (or nothing).
bool nothingComputed(const std::vector<double>& data, int count) {
    return count <= 1 || data.size() <= 1;
}
} // namespace

AutoTuneMonitorPlots::AutoTuneMonitorPlots() {
    GraphPlot& scope = at(Scope);
    scope = emptyGraph(QStringLiteral("Scope Data"), QStringLiteral("(ms)"), {0, 100, -1, 1});
    for (std::size_t i = 0; i < R::kScopeCursorColours.size(); ++i)
        scope.cursors.push_back(hiddenCursor(R::kScopeCursorColours[i], i == 0 ? kPoint : kVerticalLine));
    at(Filtered) = emptyGraph(QStringLiteral("Filtered Scope Data"), QStringLiteral("(ms)"), {0, 100, -1, 1});
    GraphPlot& spectrum = at(Spectrum);
    spectrum = emptyGraph(QStringLiteral("FFT of Scope Data"), QStringLiteral("(Hz)"), {0, 500, 0, 1});
    spectrum.cursors.push_back(hiddenCursor(R::kMarkerRed, kVerticalLine));
}

GraphPlot::Trace& AutoTuneMonitorPlots::newTimeTrace(Graph g, const QString& caption, const QString& yLabel) {
    GraphPlot& p = at(g);
    p.caption = caption;
    p.yLabel = yLabel;
    p.xLabel = QStringLiteral("(ms)");
    // The one trace's storage is kept for the next capture while the graph does not share it.
    p.traces.resize(1);
    GraphPlot::Trace& t = p.traces.front();
    t.points.clear();
    t.finiteAndInOrder = false;
    t.colour = R::kTraceColour;
    t.width = 1.0;
    return t;
}

void AutoTuneMonitorPlots::scope(const QString& caption, const QString& yLabel, double yScale,
                                 const std::vector<netlib::AcqSampleRec>& samples, int lastIndex,
                                 const std::array<double, 4>& marks, double samplePeriodMs) {
    // A new capture: whether it is a step shows with its filtered trace.
    m_captureIsStep = false;
    GraphPlot& p = at(Scope);
    GraphPlot::Trace& trace = newTimeTrace(Scope, caption, yLabel);
    const R::ScopePlan plan = R::planScope(samples.size(), lastIndex, marks[0], samplePeriodMs, yScale);
    GraphPlot::Cursor& marker = p.cursors[0];
    marker.shown = plan.cursor0Shown;
    if (plan.drawn) {
        QPointF* out = pointsOf(trace, static_cast<std::size_t>(plan.lastShown) + 1);
        bool finite = std::isfinite(samplePeriodMs) && samplePeriodMs > 0 && std::isfinite(plan.start);
        for (int i = 0; i <= plan.lastShown; ++i) {
            const double y = samples[static_cast<std::size_t>(i)].channel0 * yScale;
            finite &= std::isfinite(y);
            out[i] = {i * samplePeriodMs - plan.start, y};
        }
        // Equal steps of a positive period: in order whenever every value is finite.
        trace.finiteAndInOrder = finite;
        if (plan.cursor0Sample) {
            const int i = *plan.cursor0Sample;
            marker.x = i * samplePeriodMs;
            marker.y = samples[static_cast<std::size_t>(i)].channel0 * yScale;
        }
        p.ranges = {0, plan.xTo, plan.yFrom, plan.yTo};
    }
    for (std::size_t c = 1; c < marks.size(); ++c) {
        p.cursors[c].shown = marks[c] >= 0;
        if (marks[c] >= 0) p.cursors[c].x = marks[c];
    }
}

void AutoTuneMonitorPlots::filtered(const QString& caption, const QString& yLabel, double yScale,
                                    const std::vector<double>& data, int count, double samplePeriodMs) {
    if (nothingComputed(data, count)) {
        // No step in this capture: an empty graph that says so, its axes as they were.
        GraphPlot& p = at(Filtered);
        p.traces.clear();
        p.caption = (caption.isEmpty() ? QStringLiteral("Filtered Scope Data") : caption) + kNoFilteredStep;
        p.yLabel = yLabel;
        return;
    }
    m_captureIsStep = true;
    GraphPlot::Trace& trace = newTimeTrace(Filtered, caption, yLabel);
    QPointF* out = pointsOf(trace, data.size());
    for (std::size_t i = 0; i < data.size(); ++i)
        out[i] = {static_cast<double>(i) * samplePeriodMs, yScale * data[i]};
    at(Filtered).ranges = {0, static_cast<double>(data.size() - 1) * samplePeriodMs, -yScale, yScale};
}

void AutoTuneMonitorPlots::spectrum(const std::vector<double>& spectrum, double sampleRateHz, double markerHz,
                                    std::optional<Thresholds> thresholds, const QString& minExpText,
                                    const QString& maxExpText) {
    GraphPlot& p = at(Spectrum);
    const R::SpectrumScan scan = R::scanSpectrum(spectrum, sampleRateHz, markerHz);
    p.traces.clear();
    if (scan.lastBin < 1) {
        // No spectrum of this capture: an empty graph that says so, its axes as they were.
        p.caption = kNoSpectrum;
        p.cursors[0].shown = false;
        return;
    }
    p.caption = QStringLiteral("FFT of Scope Data");
    GraphPlot::Trace& trace = p.addTrace(R::kTraceColour);
    p.xLabel = QStringLiteral("(Hz)");
    p.xNumberFormat = QStringLiteral("%.3f");
    p.yLog = true;
    p.yNumberFormat = QStringLiteral("%.5f");
    GraphPlot::Cursor& marker = p.cursors[0];
    marker.shown = markerHz >= 0;
    if (marker.shown) marker.x = markerHz;
    QPointF* out = pointsOf(trace, scan.lastBin);
    for (std::size_t k = 1; k <= scan.lastBin; ++k)
        out[k - 1] = {static_cast<double>(k) * scan.binHz, spectrum[k]};
    if (scan.markerAmplitude && thresholds)
        marker.colour = R::markerColour(*scan.markerAmplitude, thresholds->minAmpl, thresholds->lowMinAmpl);
    const R::SpectrumRange range = R::spectrumRange(scan.lowest, scan.highest, minExpText, maxExpText);
    p.ranges = {0, sampleRateHz / 2, range.yFrom, range.yTo};
    p.yGridNumber = range.divisions;
}

void AutoTuneMonitorPlots::filteredSpectrum(const QString& caption, const QString& yLabel, double yScale,
                                            const std::vector<double>& data, int count, double binHz) {
    GraphPlot& p = at(Spectrum);
    // The last plot of a capture: a step's graphs are kept as the run's last step.
    const auto keepStep = [this] {
        if (m_captureIsStep) m_lastStep = m_plots;
    };
    // Nothing filtered: the spectrum (or what says there is none) stays as it is.
    if (nothingComputed(data, count) || p.traces.empty()) {
        keepStep();
        return;
    }
    GraphPlot::Trace& trace = p.addTrace(R::kFilteredSpectrumColour);
    p.caption = caption;
    p.yLabel = yLabel;
    p.xLabel = QStringLiteral("(Hz)");
    p.xNumberFormat = QStringLiteral("%.3f");
    p.yNumberFormat = QStringLiteral("%.5f");
    p.yLog = true;
    QPointF* out = pointsOf(trace, data.size());
    for (std::size_t i = 0; i < data.size(); ++i)
        out[i] = {static_cast<double>(i) * binHz, yScale * data[i]};
    keepStep();
}

void AutoTuneMonitorPlots::runStarted() {
    m_lastStep.reset();
}

bool AutoTuneMonitorPlots::runEnded() {
    if (m_captureIsStep || !m_lastStep) return false;
    m_plots = *m_lastStep;
    for (GraphPlot& p : m_plots)
        if (!p.caption.endsWith(kLastStep)) p.caption += kLastStep;
    m_captureIsStep = true;
    return true;
}

} // namespace halvane
