// Speed of the homing windows and the operating mode dialog: opening each on
// the attached "Axis A" (target under 100 ms), and one TimerTick of the homing
// panel on an idle node (its node reads are the refresh of the home target only;
// the summary is not rebuilt).

#include "halvane/setup/frmHomingAction.h"
#include "halvane/setup/frmHomingSetup.h"
#include "halvane/setup/frmOpMode.h"
#include "halvane/windowkit/LiveWindowLink.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "netlib/sim/SimNode.h"
#include "platform/Clock.h"
#include "uitools/UIuserControl.h"

#include <QtWidgets/QApplication>
#include "BuiltInNetwork.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

using Network = bench::BuiltInNetwork;

void BM_OpenHomingSetup(benchmark::State& state) {
    bench::openOnAxisA<halvane::frmHomingSetup>(state);
}
BENCHMARK(BM_OpenHomingSetup)->Unit(benchmark::kMillisecond);

void BM_OpenHomingPanel(benchmark::State& state) {
    bench::openOnAxisA<halvane::frmHomingAction>(state);
}
BENCHMARK(BM_OpenHomingPanel)->Unit(benchmark::kMillisecond);

void BM_OpenOpMode(benchmark::State& state) {
    bench::openOnAxisA<halvane::frmOpMode>(state);
}
BENCHMARK(BM_OpenOpMode)->Unit(benchmark::kMillisecond);

void BM_HomingPanelIdleTick(benchmark::State& state) {
    Network net;
    halvane::frmHomingAction panel;
    panel.AttachControl(net.lib.get(), net.axisA(), nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    panel.live().setActive(true);
    net.clock.clock.advanceMs(100);
    netlib::sim::SimNode* sim = netlib::sim::SimControl::node(net.axisA());
    const int builds = panel.summaryBuilds();
    int ticks = 0;
    sim->clearLog();
    for (auto _ : state) {
        Q_EMIT net.lib->AppEvents()->TimerTick();
        ++ticks;
    }
    const int reads = sim->logCount(netlib::sim::SimNode::LogEntry::Read);
    state.counters["reads/tick"] = ticks ? double(reads) / ticks : 0;
    state.counters["reads of 149/tick"] = ticks ? double(sim->logCount(netlib::sim::SimNode::LogEntry::Read, 149)) / ticks : 0;
    state.counters["summary builds"] = panel.summaryBuilds() - builds;
    panel.ReleaseControl();
}
BENCHMARK(BM_HomingPanelIdleTick)->Unit(benchmark::kMicrosecond);

} // namespace
