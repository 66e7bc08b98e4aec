// The tuning-mode panel's BackgroundTick while attached and idle: time per tick
// of the panel's own work, and the node reads it causes (reads_per_tick; the
// gain editors follow their values' events, so an idle panel reads nothing).
// A second case runs whole network ticks with the panel attached and counts the
// reads against the same network without the panel (extra_reads_per_tick).

#include "netlib/api/AppEvents.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "netlib/sim/SimNode.h"
#include "panels/tunemode/DalQrmTuneModeCtl.h"
#include "platform/Clock.h"

#include <QtCore/QCoreApplication>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

using Log = netlib::sim::SimNode::LogEntry;

struct Bench {
    platform::ScopedManualClock clock;
    std::unique_ptr<netlib::NetLib> net;
    netlib::PhysDriveObj* node = nullptr;
    netlib::sim::SimNode* sim = nullptr;

    Bench() : net(std::make_unique<netlib::NetLib>(netlib::sim::Scenario::builtIn())) {
        net->setPortList(QStringLiteral("3"));
        net->setPortsOpen(true);
        clock.clock.advanceMs(3000);
        QCoreApplication::processEvents();
        node = net->Nodes().Item(1);
        node->Adapter()->setAccessLevel(2);
        sim = netlib::sim::SimControl::node(node);
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            clock.clock.advanceMs(50);
            QCoreApplication::processEvents();
        }
    }
    int reads() const { return sim->logCount(Log::Read); }
};

void BM_TuneModeBackgroundTickIdle(benchmark::State& state) {
    Bench b;
    panels::DalQrmTuneModeCtl panel;
    panel.AttachControl(b.net.get(), b.node, nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    panel.setEnabledState(true);
    b.ticks(5); // binds
    netlib::AppEvents* events = b.net->AppEvents();
    b.sim->clearLog();
    long long ticks = 0;
    for (auto _ : state) {
        emit events->BackgroundTick();
        ++ticks;
    }
    state.counters["reads_per_tick"] = static_cast<double>(b.reads()) / static_cast<double>(ticks);
    panel.ReleaseControl();
}
BENCHMARK(BM_TuneModeBackgroundTickIdle);

void BM_NetworkTicksWithTheTuneModePanel(benchmark::State& state) {
    Bench b;
    // Reads of the network alone over 100 ticks, for comparison.
    b.sim->clearLog();
    b.ticks(100);
    const double alone = b.reads() / 100.0;

    panels::DalQrmTuneModeCtl panel;
    panel.AttachControl(b.net.get(), b.node, nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    panel.setEnabledState(true);
    b.ticks(5);
    b.sim->clearLog();
    long long ticks = 0;
    for (auto _ : state) {
        b.ticks(1);
        ++ticks;
    }
    state.counters["extra_reads_per_tick"] = static_cast<double>(b.reads()) / static_cast<double>(ticks) - alone;
    panel.ReleaseControl();
}
BENCHMARK(BM_NetworkTicksWithTheTuneModePanel);

} // namespace
