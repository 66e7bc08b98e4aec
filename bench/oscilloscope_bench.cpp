// Speed of the scope: a redraw of a full 16,000-sample capture (200 ms/div at
// 8 kHz) with four traces at panel size; one full buffer replayed through the
// block walk (a point on the scope and a strip-chart sample per record); and
// Auto at a short time base on the simulated network (several sweeps a tick),
// reported as CPU milliseconds per second of motor time on the program's own
// path: the motors follow the clock in 5 ms steps and the event loop runs
// between them, as between the program's timer events (so every repaint the
// scope asks for is drawn), with the repaints per tick beside it.

#include "controls/NTGraph.h"
#include "netlib/api/AcqSampleRec.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/Scenario.h"
#include "panels/scope/osc/ScopeOscilloscope.h"
#include "platform/Clock.h"

#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

namespace {

constexpr int kRecords = 16000;
constexpr double kPeriod = 0.125;

std::vector<netlib::AcqSampleRec> capture(int n) {
    std::vector<netlib::AcqSampleRec> recs(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto& r = recs[static_cast<size_t>(i)];
        r.timeMs = -200 + i * kPeriod;
        r.channel0 = static_cast<float>(0.8 * std::sin(i * 0.003) * std::exp(-i * 0.0001));
        r.channel0Valid = -1;
        r.channel1 = static_cast<float>(((i / 400) % 2) * 2 + ((i / 1000) % 2) * 4);
        r.driveState = (i / 3000) % 2 ? 5 : 0;
        r.moveState = (i / 2000) % 3;
    }
    return recs;
}

void BM_RedrawFullCaptureFourTraces(benchmark::State& state) {
    controls::NTGraph g;
    g.resize(600, 250);
    g.SetAxisRanges(-200, 1800, -1, 1);
    const auto recs = capture(kRecords);
    for (int t = 0; t < 4; ++t) {
        g.AddTrace();
        g.setTraceWidth(2);
        for (const auto& r : recs) g.PlotPoint(r.timeMs, r.channel0 * (1.0 - 0.2 * t), static_cast<std::int16_t>(t));
    }
    g.show();
    for (auto _ : state) g.replotNow();
}
BENCHMARK(BM_RedrawFullCaptureFourTraces)->Unit(benchmark::kMillisecond);

// The same redraw when every trace is new since the last frame (a live capture): the kept
// picture of the traces cannot serve, every line is drawn. Filling the traces is not timed.
void BM_RedrawNewCaptureFourTraces(benchmark::State& state) {
    controls::NTGraph g;
    g.resize(600, 250);
    g.SetAxisRanges(-200, 1800, -1, 1);
    const auto recs = capture(kRecords);
    g.show();
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g.ClearTraces();
        const double scale = (frame++ % 2) ? 0.9 : 1.0;
        for (int t = 0; t < 4; ++t) {
            g.AddTrace();
            g.setTraceWidth(2);
            for (const auto& r : recs)
                g.PlotPoint(r.timeMs, scale * r.channel0 * (1.0 - 0.2 * t), static_cast<std::int16_t>(t));
        }
        state.ResumeTiming();
        g.replotNow();
    }
}
BENCHMARK(BM_RedrawNewCaptureFourTraces)->Unit(benchmark::kMillisecond);

void BM_ReplayOneBufferThroughTheBlockWalk(benchmark::State& state) {
    panels::osc::ScopeOscilloscope osc;
    netlib::ScopeObj scope;
    netlib::DataAcq* live = scope.LiveAcq();
    live->setTimeBaseMs(200);
    live->setTriggerLocation(0.1);
    osc.attach({&scope, nullptr, {}, {}});
    osc.showState(panels::osc::SCOPE_PLUS_STRIP_CHART);
    const auto recs = capture(kRecords);
    for (auto _ : state) {
        live->deliverTrigger();
        live->deliverBlock(recs);
    }
    state.counters["records"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReplayOneBufferThroughTheBlockWalk)->Unit(benchmark::kMillisecond);

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void BM_AutoAtShortTimeBaseCpuPerSecond(benchmark::State& state) {
    platform::ScopedManualClock clock;
    netlib::NetLib lib(netlib::sim::Scenario::builtIn());
    lib.setPortList(QStringLiteral("3"));
    lib.setPortsOpen(true);
    clock.clock.advanceMs(1000);
    netlib::PhysDriveObj* node = lib.Nodes().Item(1);
    node->setEnableReq(true);
    clock.clock.advanceMs(100);
    panels::osc::ScopeOscilloscope osc;
    osc.resize(940, 440);
    osc.show();
    panels::osc::Oscilloscope::Node s;
    s.scope = node->Scope();
    s.monitorPort = node->MonitorPort(0);
    osc.attach(s);
    osc.showState(panels::osc::SCOPE_PLUS_STRIP_CHART);
    node->Scope()->LiveAcq()->setTimeBaseMs(1); // 10 ms a sweep
    QObject::connect(lib.AppEvents(), &netlib::AppEvents::TimerTick, &osc, [&] { osc.tick(false); });
    clock.clock.advanceMs(200); // the stored mode (Normal) is applied by the first ticks
    osc.logic().chooseMode(1);
    clock.clock.advanceMs(100);
    QApplication::processEvents();
    if (node->Scope()->LiveAcq()->AcquireMode() != 1) state.SkipWithError("the scope did not run in Auto");
    double cpu = 0;
    int seconds = 0;
    const int repaintsBefore = osc.scopeGraph().repaintCount();
    for (auto _ : state) {
        const double c0 = cpuMs();
        for (int i = 0; i < 200; ++i) {
            clock.clock.advanceMs(5);      // the program's motor timer
            QApplication::processEvents(); // what the event loop does between its events
        }
        cpu += cpuMs() - c0;
        ++seconds;
    }
    state.counters["cpu_ms_per_s"] = cpu / std::max(1, seconds);
    state.counters["repaints_per_tick"] =
        static_cast<double>(osc.scopeGraph().repaintCount() - repaintsBefore) / std::max(1, 20 * seconds);
}
BENCHMARK(BM_AutoAtShortTimeBaseCpuPerSecond)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
