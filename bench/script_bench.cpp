// Speed of the BASIC engine beside python3 on the same work.
//
// BM_MixedLoop runs a loop of integer, floating and string work (one million
// iterations) at the script's top level and inside a Function; BM_Python3 runs the
// same loop in python3 (a subprocess; the time is the loop's own, measured by python
// around it, so the interpreter's start is not counted), at module level and inside
// a def. BM_ArithmeticLoop and BM_HostPropertyRead count statements per second of a
// tight loop and of a loop with one host property read per iteration.
//
//   build/bench/script_bench --benchmark_filter='Mixed|Python3' --benchmark_repetitions=7 \
//       --benchmark_report_aggregates_only=true
//
// gives the minimum ("_min") and the median of seven runs of each, side by side.

#include "script/Engine.h"
#include "script/QObjectHost.h"

#include <QtCore/QObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

struct QuietHost : script::ScriptHost {
    QStringList lines;
    void print(const QString& line) override { lines.append(line); }
    void sleep(int) override {}
};

class Probe : public QObject {
    Q_OBJECT
    Q_PROPERTY(double Reading READ reading)
public:
    double reading() const { return 1.25; }
};

/// The loop of the comparison, in BASIC and in python3; n is the iteration count.
const char* const kBasicLoop = R"(s = 0
f = 0.0
t = ""
For i = 1 To n
    s = s + i * 3 Mod 7
    f = f + i / 4.0
    t = t & Chr(65 + i Mod 26)
    If Len(t) > 20 Then t = Right(t, 10)
Next)";

const char* const kPythonLoop = R"(s = 0
f = 0.0
t = ""
for i in range(1, n + 1):
    s = s + i * 3 % 7
    f = f + i / 4.0
    t = t + chr(65 + i % 26)
    if len(t) > 20:
        t = t[-10:])";

/// The BASIC program: the loop at the top level, or inside a Function.
QString basicProgram(qint64 n, bool inFunction) {
    const QString loop = QString::fromUtf8(kBasicLoop);
    if (!inFunction)
        return QStringLiteral("n = %1\n%2\nPrint s, f, t").arg(n).arg(loop);
    return QStringLiteral("Function Work(n)\n%1\nWork = s & \" \" & f & \" \" & t\nEnd Function\nPrint Work(%2)").arg(loop).arg(n);
}

/// The python3 program; it prints the loop's own time in seconds on its last line.
QString pythonProgram(qint64 n, bool inFunction) {
    QString loop = QString::fromUtf8(kPythonLoop);
    const QString timed = QStringLiteral("import time\n%1\nt0 = time.perf_counter()\n%2\nprint(time.perf_counter() - t0)\n");
    if (!inFunction)
        return timed.arg(QStringLiteral("n = %1").arg(n), loop + QStringLiteral("\nprint(s, f, t)"));
    loop.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    return timed.arg(QStringLiteral("def work(n):\n    %1\n    return s, f, t").arg(loop), QStringLiteral("print(work(%1))").arg(n));
}

double minimum(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

/// Runs program once per iteration; counts statements per second.
void runLoop(benchmark::State& state, script::Engine& engine, const QString& program) {
    for (auto _ : state) {
        const auto before = engine.statementsExecuted();
        const auto r = engine.run(program);
        if (r.status != script::Engine::Result::Completed)
            state.SkipWithError(r.message().toUtf8().constData());
        state.counters["statements"] = benchmark::Counter(double(engine.statementsExecuted() - before),
                                                          benchmark::Counter::kIsIterationInvariantRate);
    }
}

void BM_MixedLoop(benchmark::State& state) {
    QuietHost host;
    script::Engine engine(&host);
    runLoop(state, engine, basicProgram(state.range(0), state.range(1) != 0));
}
BENCHMARK(BM_MixedLoop)->ArgNames({"n", "in_function"})->Args({1000000, 0})->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", minimum);

void BM_Python3(benchmark::State& state) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        state.SkipWithError("python3 is not installed");
        return;
    }
    const QString code = pythonProgram(state.range(0), state.range(1) != 0);
    for (auto _ : state) {
        QProcess p;
        p.start(python, {QStringLiteral("-c"), code});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            state.SkipWithError("python3 failed");
            return;
        }
        const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
        state.SetIterationTime(out.last().trimmed().toDouble());
    }
}
BENCHMARK(BM_Python3)->ArgNames({"n", "in_function"})->Args({1000000, 0})->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)->UseManualTime()->ComputeStatistics("min", minimum);

void BM_ArithmeticLoop(benchmark::State& state) {
    QuietHost host;
    script::Engine engine(&host);
    runLoop(state, engine, QStringLiteral("s = 0\nFor i = 1 To %1 : s = s + i * 2 : Next").arg(state.range(0)));
}
BENCHMARK(BM_ArithmeticLoop)->Arg(100000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);

void BM_HostPropertyRead(benchmark::State& state) {
    QuietHost host;
    script::Engine engine(&host);
    Probe probe;
    engine.registerObject(QStringLiteral("=probe."), script::QObjectHost::wrap(&probe));
    runLoop(state, engine, QStringLiteral("s = 0\nFor i = 1 To %1 : s = s + probe.Reading : Next").arg(state.range(0)));
}
BENCHMARK(BM_HostPropertyRead)->Arg(100000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minimum);

} // namespace

BENCHMARK_MAIN();

#include "script_bench.moc"
