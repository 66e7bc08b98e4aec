// Speed of the "Shutdown Tool" window on the attached "Axis A": opening it
// (made, attached through MyApp, shown; target under 100 ms) and one rebuild of
// its text with eight alerts latched (an alert change, then the TimerTick that
// rebuilds). The rebuild reads nothing from the node; the benchmark checks it.

#include "halvane/status/frmShutdowns.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimControl.h"
#include "netlib/sim/SimNode.h"

#include <QtWidgets/QApplication>
#include "BuiltInNetwork.h"

#include <benchmark/benchmark.h>

namespace {

using Network = bench::BuiltInNetwork;
using Entry = netlib::sim::SimNode::LogEntry;

void BM_OpenShutdowns(benchmark::State& state) {
    Network net;
    for (auto _ : state) {
        halvane::frmShutdowns w;
        w.MyApp(net.lib.get(), net.axisA());
        w.show();
        QApplication::processEvents();
        Q_EMIT net.lib->AppEvents()->TimerTick();
        w.MyApp(nullptr, nullptr);
    }
}
BENCHMARK(BM_OpenShutdowns)->Unit(benchmark::kMillisecond);

void BM_ShutdownsRebuildEightAlerts(benchmark::State& state) {
    Network net;
    netlib::sim::SimNode* sim = netlib::sim::SimControl::node(net.axisA());
    netlib::ValueObj* alerts = net.axisA()->Param(175);
    int latched = 0;
    for (const netlib::FieldObj* f : alerts->Fields())
        if (latched < 8 && sim->latchAlert(f->FieldName())) ++latched;
    if (latched != 8) {
        state.SkipWithError("the node has fewer than eight alerts");
        return;
    }
    halvane::frmShutdowns w;
    w.MyApp(net.lib.get(), net.axisA());
    w.show();
    QApplication::processEvents();
    const int before = w.rebuildCount();
    sim->clearLog();
    for (auto _ : state) {
        Q_EMIT alerts->ContentChanged(alerts->raw());
        Q_EMIT net.lib->AppEvents()->TimerTick();
    }
    if (sim->logCount(Entry::Read) != 0) state.SkipWithError("the rebuild read the node");
    state.counters["rebuilds"] = w.rebuildCount() - before;
    w.MyApp(nullptr, nullptr);
}
BENCHMARK(BM_ShutdownsRebuildEightAlerts)->Unit(benchmark::kMicrosecond);

} // namespace
