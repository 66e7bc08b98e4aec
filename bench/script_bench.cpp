// Speed of the BASIC engine: statements per second of a tight arithmetic loop, and
// the same loop with one host property read per iteration through the QObject adapter.

#include "script/Engine.h"
#include "script/QObjectHost.h"

#include <QtCore/QObject>

#include <benchmark/benchmark.h>

namespace {

struct QuietHost : script::ScriptHost {
    void print(const QString&) override {}
    void sleep(int) override {}
};

class Probe : public QObject {
    Q_OBJECT
    Q_PROPERTY(double Reading READ reading)
public:
    double reading() const { return 1.25; }
};

/// Runs src (with N the benchmark's argument) once per iteration; counts statements per second.
void runLoop(benchmark::State& state, script::Engine& engine, const QString& src) {
    const QString program = src.arg(state.range(0));
    for (auto _ : state) {
        const auto before = engine.statementsExecuted();
        const auto r = engine.run(program);
        if (r.status != script::Engine::Result::Completed)
            state.SkipWithError("run failed");
        state.counters["statements"] = benchmark::Counter(double(engine.statementsExecuted() - before),
                                                          benchmark::Counter::kIsIterationInvariantRate);
    }
}

void BM_ArithmeticLoop(benchmark::State& state) {
    QuietHost host;
    script::Engine engine(&host);
    runLoop(state, engine, QStringLiteral("s = 0\nFor i = 1 To %1 : s = s + i * 2 : Next"));
}
BENCHMARK(BM_ArithmeticLoop)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_HostPropertyRead(benchmark::State& state) {
    QuietHost host;
    script::Engine engine(&host);
    Probe probe;
    engine.registerObject(QStringLiteral("=probe."), script::QObjectHost::wrap(&probe));
    runLoop(state, engine, QStringLiteral("s = 0\nFor i = 1 To %1 : s = s + probe.Reading : Next"));
}
BENCHMARK(BM_HostPropertyRead)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

#include "script_bench.moc"
