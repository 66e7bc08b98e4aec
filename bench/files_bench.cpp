// Saving and loading one motor file of the supported motor ("Axis A" of the
// built-in network) through the node members the program calls.

#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/Scenario.h"
#include "platform/Clock.h"

#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Members are destroyed in reverse order, so the network goes before the manual clock it was built
// under. The constructor body runs once all members exist, which lets it use the clock and folder
// declared further down.
struct Network {
    Network() {
        lib = std::make_unique<netlib::NetLib>(netlib::sim::Scenario::builtIn());
        lib->setPortsOpen(false);
        lib->setPortList(QStringLiteral("3"));
        lib->setPortsOpen(true);
        // This step must precede Item(1): nodes are found as the clock advances.
        clock.clock.advanceMs(1000);
        node = lib->Nodes().Item(1);
        file = dir.filePath(QStringLiteral("axis-a.mtr"));
    }
    platform::ScopedManualClock clock;
    std::unique_ptr<netlib::NetLib> lib;
    netlib::PhysDriveObj* node = nullptr;
    QTemporaryDir dir;
    QString file;
};

void BM_SaveMotorFile(benchmark::State& state) {
    Network net;
    for (auto _ : state) net.node->SaveConfigFile(net.file, false);
}

void BM_LoadMotorFile(benchmark::State& state) {
    Network net;
    // Loading needs an existing file, so one is written before timing starts.
    net.node->SaveConfigFile(net.file, false);
    for (auto _ : state) net.node->LoadConfigFile(net.file, false);
}

} // namespace

BENCHMARK(BM_SaveMotorFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadMotorFile)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
