// Opening each setup dialog on the attached "Axis A" of the built-in simulated
// network: made (or reused), loaded, attached, shown offscreen and cancelled.
// Opening reads nothing from the node; the benchmark checks that as it runs.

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

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include "BuiltInNetwork.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace halvane;

namespace {

using Network = bench::BuiltInNetwork;

// The benchmark's first argument indexes this table, so a name added here also needs its index in
// the ArgsProduct list below.
const char* const kDialogs[] = {"frmTrackingLimitSetup", "frmMoveDoneSetup", "frmEstopDecelSetup",
                                "frmSoftLimSetup",       "frmRegenSetup",    "frmBlowerSetup",
                                "frmFiltering",          "frmOnDisableSetup"};

void BM_OpenSetupDialog(benchmark::State& state) {
    Network net;
    const halvane::ToolWindowRegistry registry = halvane::productionRegistry();
    Q_ASSERT(registry.has(QString::fromLatin1(kDialogs[state.range(0)])));
    const QString type = QString::fromLatin1(kDialogs[state.range(0)]);
    const bool reuse = state.range(1) != 0;
    // Holds the one dialog of a reuse run across iterations; declared after the network and the
    // registry, it is destroyed before them.
    std::unique_ptr<uitools::ToolWindow> kept;
    netlib::sim::SimNode* sim = netlib::sim::SimControl::node(net.axisA());
    // Clearing after the network is up leaves only reads made during the openings to be counted.
    if (sim) sim->clearLog();
    for (auto _ : state) {
        std::unique_ptr<uitools::ToolWindow> fresh;
        // With reuse, only the first iteration creates a dialog, as kept is then empty; otherwise
        // each iteration fills fresh, whose destruction at the end of the pass is timed too.
        if (!reuse || !kept) (reuse ? kept : fresh).reset(registry.create(type));
        uitools::ToolWindow* w = reuse ? kept.get() : fresh.get();
        w->AttachControl(net.lib.get(), net.axisA(), nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
        w->show();
        QApplication::processEvents();
        // The cast is unchecked, so each name in the table must create a SetupDialog.
        static_cast<halvane::SetupDialog*>(w)->CancelCmd_Click();
    }
    // One check after the loop covers the reads of all iterations together.
    if (sim && sim->logCount(netlib::sim::SimNode::LogEntry::Read) != 0) state.SkipWithError("opening read the node");
    state.SetLabel(type.toStdString() + (reuse ? " reused" : " new"));
}
// Eight dialogs times two modes give 16 runs; the arguments {2, 1} open frmEstopDecelSetup reused.
BENCHMARK(BM_OpenSetupDialog)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
