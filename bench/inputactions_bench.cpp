
/*
 * Times two things on the simulated network: opening and cancelling a dialog picked by index from
 * a name table, and toggling one checkbox of the input dialog. The first goes through the
 * registry, so its time covers creation by name and destruction at the end of each pass. The
 * second keeps one dialog attached, then compares the simulated node's log with its own count and
 * reports a mismatch as an error.
 */
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/ProductionRegistry.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/windowkit/SetupDialog.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/XmlRegStore.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "netlib/sim/SimNode.h"
#include "platform/Clock.h"
#include "uitools/ToolWindow.h"

#include "halvane/setup/frmInputSetup.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/ValueObj.h"
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include "BuiltInNetwork.h"

#include <benchmark/benchmark.h>

#include <QtWidgets/QCheckBox>

using namespace halvane;

// The input actions dialog and the three it opens, each on "Axis A" (made,
// attached, shown, cancelled); and a tick, which writes exactly the four flags of
// 413 for its input and reads nothing.

namespace {

using Network = bench::BuiltInNetwork;

const char* const kDialogs[] = {"frmInputSetup", "frmLimitSwitchSetup", "frmNodeStopSetup",
                                "frmTrqLimitSetup"};

void BM_OpenInputActionDialog(benchmark::State& state) {
    Network net;
    const ToolWindowRegistry registry = productionRegistry();
    const QString type = QString::fromLatin1(kDialogs[state.range(0)]);
    // The limit switch dialog stays open only while an input is a limit sensor.
    net.axisA()->Param(413)->Field(QStringLiteral("Input A as Limit Sensor"))->setFieldVal(1);
    for (auto _ : state) {
        std::unique_ptr<uitools::ToolWindow> w(registry.create(type));
        w->AttachControl(net.lib.get(), net.axisA(), nullptr, QStringLiteral("Halvane"),
                         QStringLiteral("V1.0"));
        w->show();
        QApplication::processEvents();
        // The cast is unchecked, so each name in kDialogs has to create a SetupDialog.
        static_cast<SetupDialog*>(w.get())->CancelCmd_Click();
    }
    state.SetLabel(type.toStdString());
}
// DenseRange includes both ends, so 0 to 3 must match the entries of kDialogs.
BENCHMARK(BM_OpenInputActionDialog)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_Tick(benchmark::State& state) {
    Network net;
    frmInputSetup d;
    d.AttachControl(net.lib.get(), net.axisA(), nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    netlib::sim::SimNode* sim = netlib::sim::SimControl::node(net.axisA());
    // Drops what attaching logged, so the counts below cover the toggles alone.
    sim->clearLog();
    std::int64_t ticks = 0;
    for (auto _ : state) {
        // Inverting the current state makes each pass a real change; setting the same value again
        // would emit no toggled signal.
        d.chkActionA(3)->setChecked(!d.chkActionA(3)->isChecked());
        ++ticks;
    }
    using Log = netlib::sim::SimNode::LogEntry;
    if (sim->logCount(Log::Read) != 0) state.SkipWithError("a tick read the node");
    // Equal totals rule out writes elsewhere: 10 ticks need 40 writes, all 40 to 413.
    if (sim->logCount(Log::Write) != 4 * ticks || sim->logCount(Log::Write, 413) != 4 * ticks)
        state.SkipWithError("a tick wrote other than the four flags of 413");
    d.CancelCmd_Click();
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);

} // namespace
