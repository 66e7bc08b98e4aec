// The auto-tune monitor's handlers of the tuner's events: they run inside the tuner's
// tick, so each must stay well under 2 ms. The scope plot of a 16,384-record capture,
// the spectrum of 8,192 bins (a 16,384-point transform), and one debug line into a log
// already at its 20,000 characters; beside them, as the reference, the graph's own
// PlotPoint loop of 16,384 points. The handlers ask for a repaint and return; the
// drawing follows in the event loop and is not part of their time.

#include "controls/NTGraph.h"
#include "halvane/tuning/monitor/frmAutoTuneMonitor.h"

#include <QtWidgets/QApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

/// The smallest of the repetitions, beside the mean and median the library gives.
double minimum(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

std::vector<netlib::AcqSampleRec> capture(std::size_t n) {
    std::vector<netlib::AcqSampleRec> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i].channel0 = static_cast<float>(0.8 * std::exp(-double(i) / 2000.0) * std::cos(double(i) / 40.0));
        v[i].timeMs = double(i) * 0.125;
    }
    return v;
}

/// The reference: the graph's own loop of the same size (clear, one trace, the points, a repaint asked for).
void BM_PlotPointLoop16384(benchmark::State& state) {
    controls::NTGraph g;
    const auto recs = capture(16384);
    for (auto _ : state) {
        g.ClearTraces();
        g.AddTrace();
        const auto trace = static_cast<std::int16_t>(g.CurrentTrace());
        for (std::size_t i = 0; i < recs.size(); ++i)
            g.PlotPoint(double(i) * 0.125, recs[i].channel0 * 2.0, trace);
        g.Refresh();
        state.PauseTiming();
        QCoreApplication::processEvents(); // the repaint is not measured (it comes after the tick)
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlotPointLoop16384)->ComputeStatistics("min", minimum)->Unit(benchmark::kMicrosecond);

void BM_UpdateVariableScope16384(benchmark::State& state) {
    halvane::frmAutoTuneMonitor w;
    const auto recs = capture(16384);
    for (auto _ : state) {
        w.controller().m_autoTune_UpdateVariableScope(QStringLiteral("Position Error"),
                                                      QStringLiteral("counts"), 2.0, recs, 16383, 210.5, 35.0,
                                                      60.0, 1200.0, 0.125);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UpdateVariableScope16384)->ComputeStatistics("min", minimum)->Unit(benchmark::kMicrosecond);

void BM_UpdateScopeFFT8192(benchmark::State& state) {
    halvane::frmAutoTuneMonitor w;
    std::vector<double> spectrum(16384);
    for (std::size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = 0.002 + 0.001 * std::sin(double(k) / 17.0) + (k == 800 ? 0.05 : 0.0);
    for (auto _ : state) {
        w.controller().m_autoTune_UpdateScopeFFT(spectrum, 8000, 800 * 8000.0 / 16384);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UpdateScopeFFT8192)->ComputeStatistics("min", minimum)->Unit(benchmark::kMicrosecond);

void BM_DebugLineIntoFullLog(benchmark::State& state) {
    halvane::frmAutoTuneMonitor w;
    const QString line =
        QStringLiteral("KV_KP: STEP  Kv=40000 Kp=5000 settle=12.5 ms overshoots=2 level=9.4 dB");
    while (w.debugLog().size() < halvane::MonitorDebugLog::kLimit)
        w.controller().m_autoTune_DebugMessage(line);
    for (auto _ : state)
        w.controller().m_autoTune_DebugMessage(line); // each one first cuts the oldest line
    state.counters["log_chars"] = double(w.debugLog().size());
}
BENCHMARK(BM_DebugLineIntoFullLog)->ComputeStatistics("min", minimum)->Unit(benchmark::kMicrosecond);

} // namespace
