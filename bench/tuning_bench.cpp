// The small tuning windows on the attached "Axis A" of the built-in simulated
// network: opening each (made, loaded, attached, shown offscreen, closed), which
// reads nothing from the node, and one move of the fine-tuning slider, which
// writes the value once and reads nothing (the motor's echo comes as an event).

#include "halvane/ProductionRegistry.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/windowkit/LiveWindowLink.h"
#include "halvane/tuning/windows/frmFineTuning.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/sim/SimControl.h"
#include "netlib/sim/SimNode.h"
#include "uitools/ToolWindow.h"

#include "BuiltInNetwork.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QSlider>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// Summarises the repetitions of one benchmark as their fastest time. The library calls it with one
// value per repetition, and only when a benchmark is repeated. The empty case returns 0 because
// min_element would then give end(), which must not be dereferenced.
double minimum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

using Log = netlib::sim::SimNode::LogEntry;

// The benchmark argument indexes this array, so DenseRange(0, 4) below has to change along with
// the number of names.
const char* const kWindows[] = {"frmOnConnect", "frmOptOrLoad", "frmMotorID", "frmFineTuning",
                                "frmTuningSetup"};

void BM_OpenTuningWindow(benchmark::State& state) {
    bench::BuiltInNetwork net;
    const halvane::ToolWindowRegistry registry = halvane::productionRegistry();
    const QString type = QString::fromLatin1(kWindows[state.range(0)]);
    netlib::sim::SimNode* sim = netlib::sim::SimControl::node(net.axisA());
    // Drops what was logged before the loop, so that the check after it counts only reads from
    // opening and closing windows.
    sim->clearLog();
    for (auto _ : state) {
        std::unique_ptr<uitools::ToolWindow> w(registry.create(type));
        w->AttachControl(net.lib.get(), net.axisA(), nullptr, QStringLiteral("Halvane"),
                         QStringLiteral("V1.0"));
        w->show();
        // show() leaves work such as painting in the event queue; running it here puts its cost
        // inside the measured iteration.
        QApplication::processEvents();
        w->ReleaseControl();
        w->close();
    }
    // The log spans all iterations, so a single read in any of them marks the whole case as
    // failed.
    if (sim->logCount(Log::Read) != 0) state.SkipWithError("opening read the node");
    state.SetLabel(type.toStdString());
}
BENCHMARK(BM_OpenTuningWindow)
    ->DenseRange(0, 4)
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);

void BM_FineTuningSliderMove(benchmark::State& state) {
    // Declared before the window, so the network is destroyed after it.
    bench::BuiltInNetwork net;
    net.axisA()->Adapter()->setAccessLevel(2);
    halvane::frmFineTuning w;
    w.AttachControl(net.lib.get(), net.axisA(), nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    w.show();
    w.live().setActive(true);
    auto* slider = w.findChild<QSlider*>(QStringLiteral("TuningSlider"));
    netlib::sim::SimNode* sim = netlib::sim::SimControl::node(net.axisA());
    // Cleared after attaching and showing, so that requests from opening the window don't upset
    // the comparison of writes with moves.
    sim->clearLog();
    int position = slider->value();
    std::int64_t moves = 0;
    for (auto _ : state) {
        // Steps 30, 31, 0, 1 and so on, so each move changes the value: QSlider emits valueChanged
        // only on a change, and a repeated position would write nothing. The slider's range must
        // cover 0 to 31, as setValue clamps to it.
        position = position == 31 ? 0 : position + 1;
        slider->setValue(position);
        ++moves;
    }
    const int writes = sim->logCount(Log::Write);
    const int reads = sim->logCount(Log::Read);
    if (writes != moves) state.SkipWithError("a move did not write exactly once");
    if (reads != 0) state.SkipWithError("a move read the node");
    state.counters["writes_per_move"] = moves ? double(writes) / double(moves) : 0;
    state.counters["reads_per_move"] = moves ? double(reads) / double(moves) : 0;
    w.ReleaseControl();
}
BENCHMARK(BM_FineTuningSliderMove)->ComputeStatistics("min", minimum)->Unit(benchmark::kMicrosecond);

} // namespace
