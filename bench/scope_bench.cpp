// The scope panel's tick on an attached, idle, online simulated motor: the time
// of one TimerTick of the panel, and that the tick asks the node for nothing
// (no parameter read or write: the readouts are rewritten only on change); and one new text of the
// bus voltage readout, set and painted as a tick and the paint after it do.

#include "panels/scope/ScopeFormOwz.h"

#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "platform/Clock.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <benchmark/benchmark.h>

namespace {

using Log = netlib::sim::SimNode::LogEntry;

void BM_ScopePanelIdleTick(benchmark::State& state) {
    platform::ScopedManualClock clock;
    netlib::NetLib net(netlib::sim::Scenario::builtIn());
    net.setPortList(QStringLiteral("3"));
    net.setPortsOpen(true);
    clock.clock.advanceMs(3000);
    QCoreApplication::processEvents();
    netlib::PhysDriveObj* node = net.Nodes().Item(1);
    panels::ScopeFormOwz panel;
    panel.AttachControl(&net, node, nullptr, QStringLiteral("HalvaneBench"), QStringLiteral("V1.0"));
    for (int i = 0; i < 5; ++i) panel.m_zuqAppEvts_TimerTick(); // the binding's requests are served
    netlib::sim::SimNode* sim = netlib::sim::SimControl::node(node);
    sim->clearLog();
    for (auto _ : state) panel.m_zuqAppEvts_TimerTick();
    const int asked = sim->logCount(Log::Read) + sim->logCount(Log::Write) + sim->logCount(Log::Commit);
    state.counters["node_requests"] = asked;
    if (asked != 0) state.SkipWithError("the idle tick asked the node for values");
    panel.ReleaseControl();
}
BENCHMARK(BM_ScopePanelIdleTick)->Unit(benchmark::kMicrosecond);

// The bus voltage readout takes a new text and is painted (into an image of its size, as the
// window's backing store would be): the label's share of each tick on a noisy bus.
void BM_BusReadoutNewTextAndPaint(benchmark::State& state) {
    panels::ScopeFormOwz panel;
    panel.show();
    auto* bus = panel.findChild<QLabel*>(QStringLiteral("BusMeasLbl"));
    QImage image(bus->size(), QImage::Format_RGB32);
    const QString texts[] = {QStringLiteral("48.179"), QStringLiteral("47.962"), QStringLiteral("48.031"),
                             QStringLiteral("48.207")};
    std::size_t i = 0;
    for (auto _ : state) {
        bus->setText(texts[i++ % std::size(texts)]);
        bus->render(&image);
    }
}
BENCHMARK(BM_BusReadoutNewTextAndPaint)->Unit(benchmark::kMicrosecond);

} // namespace
