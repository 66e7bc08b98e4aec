// The motor panel's two ticks on an attached, idle motor: TimerTick (jerk-limit
// rebuild and access level, nothing pending when idle) and BackgroundTick (the
// generator view and the enable colour, here with both requested every tick as
// a busy generator would). The counter "node_reads" is the number of parameter
// reads the node saw per tick: an idle panel asks for none.

#include "panels/motor/DalZorbCtl.h"

#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using Entry = netlib::sim::SimNode::LogEntry;

struct AttachedPanel {
    platform::ScopedManualClock clock;
    netlib::NetLib net{netlib::sim::Scenario::builtIn()};
    panels::DalZorbCtl panel;
    netlib::sim::SimNode* sim = nullptr;
    AttachedPanel() {
        net.setPortList(QStringLiteral("3"));
        net.setPortsOpen(true);
        clock.clock.advanceMs(3000);
        netlib::PhysDriveObj* node = net.Nodes().Item(1);
        sim = netlib::sim::SimControl::node(node);
        panel.AttachControl(&net, node, nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
        panel.setEnabledState(true);
        sim->clearLog();
    }
    double readsPer(benchmark::State& state) const {
        return static_cast<double>(sim->logCount(Entry::Read)) / static_cast<double>(state.iterations());
    }
};

void BM_MotorPanelTimerTickIdle(benchmark::State& state) {
    AttachedPanel f;
    for (auto _ : state) f.panel.m_zuqAppEvts_TimerTick();
    state.counters["node_reads"] = f.readsPer(state);
}
BENCHMARK(BM_MotorPanelTimerTickIdle)->Unit(benchmark::kMicrosecond);

void BM_MotorPanelBackgroundTickIdle(benchmark::State& state) {
    AttachedPanel f;
    for (auto _ : state) f.panel.m_zuqAppEvts_BackgroundTick();
    state.counters["node_reads"] = f.readsPer(state);
}
BENCHMARK(BM_MotorPanelBackgroundTickIdle)->Unit(benchmark::kMicrosecond);

void BM_MotorPanelBackgroundTickWithViewRequested(benchmark::State& state) {
    AttachedPanel f;
    for (auto _ : state) {
        f.panel.stimView().RequestStimView();
        f.panel.m_zuqAppEvts_BackgroundTick();
    }
    state.counters["node_reads"] = f.readsPer(state);
}
BENCHMARK(BM_MotorPanelBackgroundTickWithViewRequested)->Unit(benchmark::kMicrosecond);

} // namespace
