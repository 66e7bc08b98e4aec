// Speed of the "Power and Temperature" window: opening it on the attached
// "Axis A" (target under 100 ms), and one TimerTick on an idle node, whose only
// node reads are the refresh of the measured temperatures (checked as it runs).

#include "halvane/windowkit/LiveWindowLink.h"
#include "halvane/status/frmHVMonitor.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/SimControl.h"
#include "netlib/sim/SimNode.h"

#include <QtWidgets/QApplication>
#include "BuiltInNetwork.h"

#include <benchmark/benchmark.h>

namespace {

using Network = bench::BuiltInNetwork;
using Entry = netlib::sim::SimNode::LogEntry;

void BM_OpenHVMonitor(benchmark::State& state) {
    bench::openOnAxisA<halvane::frmHVMonitor>(state);
}
BENCHMARK(BM_OpenHVMonitor)->Unit(benchmark::kMillisecond);

void BM_HVMonitorTick(benchmark::State& state) {
    Network net;
    halvane::frmHVMonitor w;
    w.AttachControl(net.lib.get(), net.axisA(), nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    w.show();
    w.live().setActive(true);
    net.clock.clock.advanceMs(100);
    netlib::sim::SimNode* sim = netlib::sim::SimControl::node(net.axisA());
    sim->clearLog();
    int ticks = 0;
    for (auto _ : state) {
        Q_EMIT net.lib->AppEvents()->TimerTick();
        ++ticks;
    }
    // The drive and stator temperatures are the window's volatile editors.
    const int reads = sim->logCount(Entry::Read);
    if (reads != sim->logCount(Entry::Read, 433) + sim->logCount(Entry::Read, 425))
        state.SkipWithError("the tick read a setting");
    state.counters["reads/tick"] = ticks ? double(reads) / ticks : 0;
    w.ReleaseControl();
}
BENCHMARK(BM_HVMonitorTick)->Unit(benchmark::kMicrosecond);

} // namespace
