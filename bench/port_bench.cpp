// The port detector's share of the main window's background tick: one search
// pass (PollForExar, which the tick runs every 300 ms) while the worker's scan
// of the system's serial ports is in flight, against the same pass reading the
// device list on the calling thread as it did before the scan moved off it.

#include "PrivateFolders.h"
#include "halvane/main/DeviceScan.h"
#include "halvane/main/portDetector.h"
#include "platform/DeviceList.h"

#include <QtCore/QCoreApplication>
#include <benchmark/benchmark.h>

using namespace halvane;

namespace {

void plugSimulatedHub() {
    platform::DeviceList::plugVirtual(3, platform::DeviceList::HubProductId,
                                      QStringLiteral("Dalvor Brixel 4-axis Comm Hub"));
}

// The tick's pass with the system scan running on the worker.
void BM_TickPollWithScanInFlight(benchmark::State& state) {
    plugSimulatedHub();
    portDetector detector; // every pass starts a scan on the worker or finds one running
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.PollForExar());
}
BENCHMARK(BM_TickPollWithScanInFlight)->Unit(benchmark::kMicrosecond);

// What each pass cost before: the device list read on the calling thread.
void BM_DeviceListOnTheCallingThread(benchmark::State& state) {
    plugSimulatedHub();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::DeviceList::devices());
}
BENCHMARK(BM_DeviceListOnTheCallingThread)->Unit(benchmark::kMicrosecond);

// The worker's part alone: one scan of the system's serial ports.
void BM_SystemScanOnTheWorker(benchmark::State& state) {
    for (auto _ : state) {
        DeviceScan scan;
        scan.waitForScan();
        benchmark::DoNotOptimize(scan.finishedScans());
    }
}
BENCHMARK(BM_SystemScanOnTheWorker)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const testsupport::PrivateFolders folders; // no bench touches the user's folders
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
