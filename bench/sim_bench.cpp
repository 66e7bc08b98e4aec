// Speed of the simulated motor: one servo sample, one second of motor time with
// the data acquisition capturing in Normal mode, and one second of the whole
// simulated network (two motors behind the library API, network ticks and
// status included) on a manual clock. Each runs at the servo rate given as the
// benchmark's argument (8 and 16 kHz); realtime_factor is motor seconds per
// second of run time. BM_NodeStatusTick: one network tick's status of one motor node (the
// registers it publishes each tick and the value handlers they wake), standing or moving.

#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "netlib/sim/SimNode.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/motor/SimMotor.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

using netlib::sim::MotorPlant;
using netlib::sim::SimAcquisition;
using netlib::sim::SimMotor;

namespace {

void prepare(SimMotor& m, double servoRateHz) {
    m.setParam(14, servoRateHz);
    m.setParam(1, 20000);
    m.setParam(296, 8000);
    m.setEnableRequest(true);
    m.advance(100);
    m.setPosnMoveVel(200000);
}

void BM_ServoStep(benchmark::State& state) {
    SimMotor m(MotorPlant::scenarioB());
    prepare(m, static_cast<double>(state.range(0)));
    m.moveVelocity(50000);
    for (auto _ : state) {
        m.step();
        benchmark::DoNotOptimize(m.lastRecord());
    }
}
BENCHMARK(BM_ServoStep)->Arg(8000)->Arg(16000);

void BM_OneSecondWithAcquisition(benchmark::State& state) {
    SimMotor m(MotorPlant::scenarioB());
    prepare(m, static_cast<double>(state.range(0)));
    auto& acq = m.acquisition();
    m.monitor().configure(7, 100, 0);
    acq.setTriggerSource(2);
    acq.setTimeBaseMs(10);
    long long blocks = 0;
    acq.callbacks().progressBlock = [&](const std::vector<netlib::sim::AcqSampleRec>& b) {
        blocks += b.size();
    };
    acq.setAcquireMode(SimAcquisition::Normal);
    int dir = 1;
    for (auto _ : state) {
        // a move every 100 ms keeps the capture triggering
        for (int i = 0; i < 10; ++i) {
            m.movePosn(dir * 2000.0, 1);
            dir = -dir;
            m.advance(100);
        }
    }
    state.counters["records"] =
        benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kAvgIterations);
    state.counters["realtime_factor"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OneSecondWithAcquisition)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_OneSecondOfTheNetwork(benchmark::State& state) {
    platform::ScopedManualClock clock;
    netlib::sim::Scenario scenario = netlib::sim::Scenario::builtIn();
    for (auto& nodeSetup : scenario.hubs[0].nodes)
        nodeSetup.params.insert(14, static_cast<double>(state.range(0)));
    netlib::NetLib lib(scenario);
    lib.setPortList(QStringLiteral("3"));
    lib.setPortsOpen(true);
    clock.clock.advanceMs(1000);
    netlib::PhysDriveObj* node = lib.Nodes().Item(1);
    node->setEnableReq(true);
    lib.Nodes().Item(2)->setEnableReq(true);
    clock.clock.advanceMs(100);
    node->MonitorPort(0)->Configure(7, 100, 0);
    netlib::DataAcq* acq = node->Scope()->LiveAcq();
    acq->setTriggerSource(2);
    acq->setTimeBaseMs(10);
    acq->setAcquireMode(4);
    int dir = 1;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            node->Motion()->MovePosn(dir * 2000, 1);
            dir = -dir;
            clock.clock.advanceMs(100);
        }
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OneSecondOfTheNetwork)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_NodeStatusTick(benchmark::State& state) {
    platform::ScopedManualClock clock;
    netlib::NetLib lib(netlib::sim::Scenario::builtIn());
    lib.setPortList(QStringLiteral("3"));
    lib.setPortsOpen(true);
    clock.clock.advanceMs(1000);
    netlib::PhysDriveObj* node = lib.Nodes().Item(1);
    netlib::sim::SimNode* sim = netlib::sim::SimControl::node(node);
    // The program's windows watch the status registers and the live values.
    long long woken = 0;
    for (int number : {149, 175, 178, 180, 181, 67, 68, 69, 70, 71, 74, 103, 425})
        if (netlib::ValueObj* v = node->Param(number))
            QObject::connect(v, &netlib::ValueObj::ContentChanged, [&woken] { ++woken; });
    node->setEnableReq(true);
    clock.clock.advanceMs(200);
    const bool moving = state.range(0) != 0;
    if (moving) node->Motion()->MoveVelocity(20000);
    clock.clock.advanceMs(200);
    for (auto _ : state) {
        sim->advanceServo(moving ? 1.0 : 0.0);
        sim->tick(50);
    }
    state.counters["woken"] = benchmark::Counter(static_cast<double>(woken), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_NodeStatusTick)->ArgName("moving")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
