// The tuner on "Axis A" of the built-in network, on the manual clock: its tick
// while bound and idle, the ticks of an INIT and of a KV_KP run, one line of the
// tuning log, and a full auto-tune on every shipped load beside the simulator alone
// over the same motor time. Beside each run's time stand its largest tick (thread
// CPU time, largest_tick_us) and the ticks over the 2 ms budget (ticks_over_2ms):
// a tick must leave room for an E-stop, and docs/performance.md ("The tick budget") states the budget.
// journal_snapshots counts the snapshots of the motors' journals handed to their writer thread
// during a run (each change itself is one line appended in the tick).

#include "halvane/phases/TuningPhases.h"
#include "halvane/tuner/toolAutoTune.h"

#include "halvane/tuner/TuneWorkingValues.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"

#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <memory>

namespace {

/// Axis A online, a temporary folder of its own, the trace kept quiet, and the real tuner
/// bound, with a stopwatch around its TimerTick slot alone. The motors' journals are kept in
/// a file in the temporary folder, as the program keeps them in the user's data folder.
struct TunerOnAxisA {
    platform::ScopedManualClock clock;
    QTemporaryDir temp;
    std::unique_ptr<netlib::NetLib> lib;
    std::unique_ptr<halvane::MotorJournals> journals;
    std::unique_ptr<halvane::toolAutoTune> tuner;
    netlib::sim::SimNode* sim = nullptr;
    qint64 tickStartNs = 0;
    qint64 lastTickNs = 0;

    /// CPU time of this thread: what the tick costs, without the neighbours' share of the core.
    static qint64 threadNs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }

    explicit TunerOnAxisA(const netlib::sim::Scenario& scenario = netlib::sim::Scenario::builtIn()) {
        qputenv("TMPDIR", temp.path().toUtf8());
        qputenv("HALVANE_LOG_DIR", temp.path().toUtf8());
        platform::DebugOutput::setSink([](const QString&) {});
        lib = std::make_unique<netlib::NetLib>(scenario);
        lib->setPortList(QStringLiteral("3"));
        lib->setPortsOpen(true);
        clock.clock.advanceMs(3000);
        netlib::AppEvents* events = lib->AppEvents();
        // connected around the tuner's own slot: slots run in the order they were connected
        QObject::connect(events, &netlib::AppEvents::TimerTick, [this] { tickStartNs = threadNs(); });
        journals = std::make_unique<halvane::MotorJournals>(temp.filePath(QStringLiteral("motor-journals.json")));
        tuner = std::make_unique<halvane::toolAutoTune>(halvane::tuningPhases(), *journals);
        tuner->NetRefs(lib->Nodes().Item(1), lib.get());
        sim = netlib::sim::SimControl::node(lib->Nodes().Item(1));
        QObject::connect(events, &netlib::AppEvents::TimerTick,
                         [this] { lastTickNs = threadNs() - tickStartNs; });
        halvane::TunerOptions& o = tuner->options();
        o.TuneTrqBias = o.TuneKvKp = o.TuneKiKnv = o.TuneKfa = o.TuneResonanceStroke = o.TuneKfv = o.TuneKfj =
            false;
        tuner->setting(halvane::TunerSetting::StrokeMin)->Value()->setDblValue(-8000);
        tuner->setting(halvane::TunerSetting::StrokeMax)->Value()->setDblValue(8000);
    }
    ~TunerOnAxisA() {
        tuner.reset();
        journals.reset();
        lib.reset();
        platform::DebugOutput::setSink({});
        qunsetenv("TMPDIR");
        qunsetenv("HALVANE_LOG_DIR");
    }
};

/// The tick budget: a tick longer than this holds up an E-stop.
constexpr qint64 kTickBudgetNs = 2'000'000;

/// The figures every run reports beside its time: the largest tick, the ticks over the budget,
/// and whether every run completed (a run that did not is a figure too, not an abort).
void reportTicks(benchmark::State& state, double largestNs, qint64 overBudget, bool completed) {
    state.counters["largest_tick_us"] = largestNs / 1000.0;
    state.counters["ticks_over_2ms"] = double(overBudget);
    state.counters["completed"] = completed ? 1 : 0;
}

void BM_TunerIdleTick(benchmark::State& state) {
    TunerOnAxisA t;
    t.sim->clearLog();
    for (auto _ : state)
        t.tuner->runControl().tick();
    state.counters["node_requests"] = double(t.sim->log().size());
}
BENCHMARK(BM_TunerIdleTick)->Unit(benchmark::kMicrosecond);

/// One INIT from its start to the completion of the run (every phase off); returns the CPU time of
/// the tuner's ticks and keeps the largest tick, the number of ticks and those over the budget.
bool runInit(TunerOnAxisA& t, double& runNs, qint64& largest, qint64& ticks, qint64& overBudget,
             long long& snapshots) {
    t.sim->clearLog(); // the node's record of requests would otherwise grow without end
    const long long snapshotsBefore = t.journals->snapshots();
    t.tuner->StartTuning();
    runNs = 0;
    for (int i = 0; i < 400 && t.tuner->RunState() == 1; ++i) {
        t.clock.clock.advanceMs(50);
        runNs += double(t.lastTickNs);
        largest = std::max(largest, t.lastTickNs);
        overBudget += t.lastTickNs > kTickBudgetNs;
        ++ticks;
    }
    snapshots += t.journals->snapshots() - snapshotsBefore;
    return t.tuner->RunState() == 2;
}

/// One iteration is one INIT (enable, the centre and start moves, the "Init" line and the
/// completion); the time is that of the tuner's ticks alone. One INIT before the measurement
/// makes the log file and runs the first-use work of the libraries.
void BM_InitTick(benchmark::State& state) {
    TunerOnAxisA t;
    qint64 largest = 0, ticks = 0, overBudget = 0;
    long long snapshots = 0;
    double runNs = 0;
    bool completed = runInit(t, runNs, largest, ticks, overBudget, snapshots);
    largest = ticks = overBudget = snapshots = 0;
    for (auto _ : state) {
        completed = runInit(t, runNs, largest, ticks, overBudget, snapshots) && completed;
        state.SetIterationTime(runNs / 1e9);
    }
    state.counters["ticks_per_init"] = benchmark::Counter(double(ticks), benchmark::Counter::kAvgIterations);
    state.counters["journal_snapshots"] =
        benchmark::Counter(double(snapshots), benchmark::Counter::kAvgIterations);
    reportTicks(state, largest, overBudget, completed);
}
BENCHMARK(BM_InitTick)->UseManualTime()->Unit(benchmark::kMicrosecond);

/// What one run of INIT, TRQ_BIAS and KV_KP cost.
struct KvKpRun {
    bool completed = false;
    double wallSec = 0;  ///< the whole run: tuner and simulator
    double motorSec = 0; ///< the network's clock over the run
    double tickSec = 0;  ///< the tuner's ticks alone (thread CPU time)
    qint64 largestTickNs = 0;
    qint64 overBudget = 0;    ///< ticks longer than the budget
    QString largestTickState; ///< the run's state after its largest tick
    long long stepTests = 0;
    long long journalSnapshots = 0;
};

KvKpRun runKvKp(const netlib::sim::Scenario& scenario) {
    TunerOnAxisA t(scenario);
    halvane::TunerOptions& o = t.tuner->options();
    o.TuneTrqBias = o.TuneKvKp = true;
    KvKpRun r;
    const long long testsBefore = t.tuner->context().work().stepTests;
    const long long snapshotsBefore = t.journals->snapshots();
    const double motorStart = t.clock.clock.nowMs();
    const auto wallStart = std::chrono::steady_clock::now();
    t.tuner->StartTuning();
    for (int i = 0; i < 200'000 && t.tuner->RunState() == 1; ++i) {
        t.clock.clock.advanceMs(50);
        r.tickSec += double(t.lastTickNs) / 1e9;
        r.overBudget += t.lastTickNs > kTickBudgetNs;
        if (t.lastTickNs > r.largestTickNs) {
            r.largestTickNs = t.lastTickNs;
            r.largestTickState = t.tuner->TuneStateEnumStr();
        }
        if (i % 2000 == 0) t.sim->clearLog(); // the node's record of requests would grow without end
    }
    r.wallSec = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    r.motorSec = (t.clock.clock.nowMs() - motorStart) / 1000.0;
    r.completed = t.tuner->RunState() == 2;
    r.stepTests = t.tuner->context().work().stepTests - testsBefore;
    r.journalSnapshots = t.journals->snapshots() - snapshotsBefore;
    return r;
}

netlib::sim::Scenario kvKpScenario(int which) {
    return which == 0 ? netlib::sim::Scenario::builtIn()
                      : netlib::sim::Scenario::load(QStringLiteral("resonance-250"));
}

/// One iteration is one run of INIT, TRQ_BIAS and KV_KP on a network of its own (0: the
/// built-in network, 1: resonance-250); the time is the wall time of the run, tuner and
/// simulator together. The simulator's share is one second of the network
/// (sim_bench's BM_OneSecondOfTheNetwork) per second of motor time.
void BM_KvKpPhase(benchmark::State& state) {
    const netlib::sim::Scenario scenario = kvKpScenario(int(state.range(0)));
    KvKpRun last;
    bool completed = true;
    for (auto _ : state) {
        last = runKvKp(scenario);
        completed = completed && last.completed;
        state.SetIterationTime(last.wallSec);
    }
    state.counters["motor_s"] = last.motorSec;
    state.counters["step_tests"] = double(last.stepTests);
    state.counters["tick_ms"] = last.tickSec * 1000.0;
    state.counters["journal_snapshots"] = double(last.journalSnapshots);
    reportTicks(state, double(last.largestTickNs), last.overBudget, completed);
}
BENCHMARK(BM_KvKpPhase)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The largest single tick of the tuner (thread CPU time) over the same run on the built-in
/// network, as the iteration's time; the budget is 2 ms.
void BM_TunerTickWorst(benchmark::State& state) {
    const netlib::sim::Scenario scenario = netlib::sim::Scenario::builtIn();
    qint64 largest = 0, overBudget = 0;
    long long snapshots = 0;
    bool completed = true;
    for (auto _ : state) {
        const KvKpRun r = runKvKp(scenario);
        completed = completed && r.completed;
        overBudget += r.overBudget;
        snapshots += r.journalSnapshots;
        if (r.largestTickNs > largest) {
            largest = r.largestTickNs;
            state.SetLabel(r.largestTickState.toStdString());
        }
        state.SetIterationTime(double(r.largestTickNs) / 1e9);
    }
    state.counters["journal_snapshots"] = benchmark::Counter(double(snapshots), benchmark::Counter::kAvgIterations);
    reportTicks(state, double(largest), overBudget, completed);
}
BENCHMARK(BM_TunerTickWorst)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);

void BM_WriteLogLine(benchmark::State& state) {
    TunerOnAxisA t;
    halvane::TuningLog& log = t.tuner->context().log();
    for (auto _ : state)
        log.WriteLogLine(QStringLiteral("Debug"));
}
BENCHMARK(BM_WriteLogLine)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

/// The whole BufferComplete handler on a real capture of the torque command of Axis A
/// holding the argument's number of records, through a position step of 30 degrees (a
/// step-resonance test's capture): the copy, the step analysis, the resonance check
/// (ForceFFT) with its log line, the four plots and the twelve rows.
void BM_BufferComplete(benchmark::State& state) {
    TunerOnAxisA rig;
    netlib::PhysDriveObj* node = rig.lib->Nodes().Item(1);
    node->setEnableReq(true);
    rig.clock.clock.advanceMs(200);
    halvane::TunerCapture& cap = rig.tuner->context().capture();
    netlib::DataAcq* acq = rig.tuner->context().node().dataAcq();
    cap.SetMonitorPort(7, 100, 0);
    const double records = static_cast<double>(state.range(0));
    acq->setTimeBaseMs(records * acq->SamplePeriodMs() / 10.0);
    bool complete = false;
    QObject::connect(acq, &netlib::DataAcq::BufferComplete, [&] { complete = true; });
    cap.SetupScopeCapture(2, 0.0, 3);
    rig.clock.clock.advanceMs(5);
    node->StimGen()->StartStimulus(3, 667, 9000);
    for (int i = 0; i < 1000 && !complete; ++i)
        rig.clock.clock.advanceMs(5);
    if (!complete) state.SkipWithError("the capture did not complete");
    rig.tuner->options().ForceFFT = true;
    halvane::CaptureResults& r = cap.results();
    for (auto _ : state) {
        r.analyzeStep = true;
        r.resonCheckPending = state.range(1) != 0;
        cap.m_dataAcq_BufferComplete();
        benchmark::DoNotOptimize(r.resonance.resonLvl);
    }
    state.counters["records"] = static_cast<double>(r.samples.size());
    state.counters["resonance_dB"] = r.resonance.resonLvl;
}
BENCHMARK(BM_BufferComplete)->Args({4096, 1})->Args({16000, 1})->Args({16000, 0})->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

/// The shipped loads and the travel their full runs take (as tests/tuner/FullRunTest.cpp).
struct Load {
    const char* name; ///< nullptr: the built-in network (two motors)
    double strokeMin, strokeMax;
};
constexpr Load kLoads[] = {
    {nullptr, -8000, 8000},           {"inertia-mismatch", -8000, 8000},  {"resonance-250", -500, 500},
    {"resonance-700", -8000, 8000},   {"varying-stiffness", -32000, 0},   {"high-friction", -8000, 8000},
};

netlib::sim::Scenario scenarioOf(const Load& load) {
    return load.name ? netlib::sim::Scenario::load(QString::fromLatin1(load.name))
                     : netlib::sim::Scenario::builtIn();
}

/// What one full run cost.
struct FullRun {
    bool completed = false;
    double wallSec = 0, motorSec = 0, tickSec = 0;
    qint64 largestTickNs = 0;
    qint64 overBudget = 0;
    long long stepTests = 0;
    long long journalSnapshots = 0;
};

FullRun runFull(const Load& load) {
    TunerOnAxisA t(scenarioOf(load));
    halvane::TunerOptions& o = t.tuner->options();
    o.TuneTrqBias = o.TuneKvKp = o.TuneKiKnv = o.TuneKfa = o.TuneResonanceStroke = o.TuneKfv = o.TuneKfj = true;
    t.tuner->setting(halvane::TunerSetting::StrokeMin)->Value()->setDblValue(load.strokeMin);
    t.tuner->setting(halvane::TunerSetting::StrokeMax)->Value()->setDblValue(load.strokeMax);
    FullRun r;
    const long long testsBefore = t.tuner->context().work().stepTests;
    const long long snapshotsBefore = t.journals->snapshots();
    const double motorStart = t.clock.clock.nowMs();
    const auto wallStart = std::chrono::steady_clock::now();
    t.tuner->SaveTuning();
    t.tuner->StartTuning();
    for (int i = 0; i < 200'000 && t.tuner->RunState() == 1; ++i) {
        t.clock.clock.advanceMs(50);
        r.tickSec += double(t.lastTickNs) / 1e9;
        r.largestTickNs = std::max(r.largestTickNs, t.lastTickNs);
        r.overBudget += t.lastTickNs > kTickBudgetNs;
        if (i % 2000 == 0) t.sim->clearLog(); // the node's record of requests would grow without end
    }
    r.wallSec = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    r.motorSec = (t.clock.clock.nowMs() - motorStart) / 1000.0;
    r.completed = t.tuner->RunState() == 2;
    r.stepTests = t.tuner->context().work().stepTests - testsBefore;
    r.journalSnapshots = t.journals->snapshots() - snapshotsBefore;
    return r;
}

/// The simulator alone over motorSec of the load's network, stepped as sim_bench's
/// BM_OneSecondOfTheNetwork steps it (every motor enabled, Axis A moving every 100 ms with
/// its torque command captured in Normal mode); the wall time in seconds.
double simulatorAlone(const Load& load, double motorSec) {
    platform::ScopedManualClock clock;
    netlib::NetLib lib(scenarioOf(load));
    lib.setPortList(QStringLiteral("3"));
    lib.setPortsOpen(true);
    clock.clock.advanceMs(1000);
    for (int i = 1; i <= lib.Nodes().Count(); ++i)
        lib.Nodes().Item(i)->setEnableReq(true);
    clock.clock.advanceMs(100);
    netlib::PhysDriveObj* node = lib.Nodes().Item(1);
    node->MonitorPort(0)->Configure(7, 100, 0);
    netlib::DataAcq* acq = node->Scope()->LiveAcq();
    acq->setTriggerSource(2);
    acq->setTimeBaseMs(10);
    acq->setAcquireMode(4);
    int dir = 1;
    const auto wallStart = std::chrono::steady_clock::now();
    for (double t = 0; t < motorSec; t += 0.1) {
        node->Motion()->MovePosn(dir * 2000, 1);
        dir = -dir;
        clock.clock.advanceMs(100);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
}

/// One iteration is one full auto-tune, every option set, on a network of its own (the
/// argument: built-in, inertia-mismatch, resonance-250, resonance-700, varying-stiffness,
/// high-friction); the time is its wall time, tuner and simulator together. sim_s is the
/// simulator alone over the same motor time, measured after each run; tuner_s the rest.
void BM_FullAutoTune(benchmark::State& state) {
    const Load& load = kLoads[state.range(0)];
    FullRun last;
    double simSec = 0, largestTickNs = 0;
    qint64 overBudget = 0;
    bool completed = true;
    for (auto _ : state) {
        last = runFull(load);
        completed = completed && last.completed;
        overBudget += last.overBudget;
        state.SetIterationTime(last.wallSec);
        state.PauseTiming();
        simSec = simulatorAlone(load, last.motorSec);
        state.ResumeTiming();
        largestTickNs = std::max(largestTickNs, double(last.largestTickNs));
    }
    state.SetLabel(load.name ? load.name : "built-in");
    state.counters["motor_s"] = last.motorSec;
    state.counters["step_tests"] = double(last.stepTests);
    state.counters["tick_ms"] = last.tickSec * 1000.0;
    state.counters["sim_s"] = simSec;
    state.counters["tuner_s"] = last.wallSec - simSec;
    state.counters["journal_snapshots"] = double(last.journalSnapshots);
    reportTicks(state, largestTickNs, overBudget, completed);
}
BENCHMARK(BM_FullAutoTune)->DenseRange(0, 5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
