// Speed of the status windows on the attached "Axis A" of the built-in network:
// opening the input overrides window, the alert and status legend and the scope
// trace legend (target under 100 ms each), one background tick of the input
// overrides window (it refreshes the hardware inputs, P35, and nothing else) and
// one tick of the status legend (it reads nothing).

#include "halvane/status/frmSoftInputs.h"
#include "halvane/status/frmStatusLegend.h"
#include "halvane/status/frmTdvScopeLegend.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/SimControl.h"
#include "netlib/sim/SimNode.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <type_traits>
#include "BuiltInNetwork.h"

#include <benchmark/benchmark.h>

namespace {

using Network = bench::BuiltInNetwork;
using Entry = netlib::sim::SimNode::LogEntry;

void BM_OpenSoftInputs(benchmark::State& state) {
    bench::openOnAxisA<halvane::frmSoftInputs>(state);
}
BENCHMARK(BM_OpenSoftInputs)->Unit(benchmark::kMillisecond);

void BM_OpenStatusLegend(benchmark::State& state) {
    bench::openOnAxisA<halvane::frmStatusLegend>(state);
}
BENCHMARK(BM_OpenStatusLegend)->Unit(benchmark::kMillisecond);

void BM_OpenScopeLegend(benchmark::State& state) {
    for (auto _ : state) {
        halvane::frmTdvScopeLegend w;
        w.setShowSteps(true);
        w.setIsForVyq(true);
        w.show();
        QApplication::processEvents();
        w.close();
    }
}
BENCHMARK(BM_OpenScopeLegend)->Unit(benchmark::kMillisecond);

/// Ticks (the network's tick signal) with the window attached to "Axis A"; the
/// node's reads and writes per tick go into the counters.
template <class Window, class Tick> void tickOnAxisA(benchmark::State& state, Tick tick, bool overrideInputs) {
    Network net;
    Window w;
    w.AttachControl(net.lib.get(), net.axisA(), nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    w.show();
    if constexpr (std::is_same_v<Window, halvane::frmSoftInputs>)
        if (overrideInputs) w.inputOptChk->click();
    QApplication::processEvents();
    netlib::sim::SimNode* sim = netlib::sim::SimControl::node(net.axisA());
    sim->clearLog();
    int steps = 0;
    for (auto _ : state) {
        Q_EMIT (net.lib->AppEvents()->*tick)();
        ++steps;
    }
    const double n = steps ? steps : 1;
    state.counters["reads/tick"] = sim->logCount(Entry::Read) / n;
    state.counters["reads of 35/tick"] = sim->logCount(Entry::Read, 35) / n;
    state.counters["writes/tick"] = sim->logCount(Entry::Write) / n;
    w.close();
}

void BM_SoftInputsBackgroundTick(benchmark::State& state) {
    tickOnAxisA<halvane::frmSoftInputs>(state, &netlib::AppEvents::BackgroundTick, state.range(0) != 0);
}
BENCHMARK(BM_SoftInputsBackgroundTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_StatusLegendTick(benchmark::State& state) {
    tickOnAxisA<halvane::frmStatusLegend>(state, &netlib::AppEvents::TimerTick, false);
}
BENCHMARK(BM_StatusLegendTick)->Unit(benchmark::kMicrosecond);

} // namespace
