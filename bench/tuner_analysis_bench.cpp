// The tuner's analyses of a completed buffer, which run on the UI thread between
// ticks: the resonance check of a 255 ms (2,048 records) and of a 2,000 ms
// capture (16,384 records, the largest transform), and the step-response
// analysis of a 500 ms step capture (4,096 records) whose tail still rings, so
// the second-half spectrum and the long filter run too.

#include "halvane/analysis/ResonanceAnalysis.h"
#include "halvane/analysis/StepResponseAnalysis.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace halvane;

namespace {

constexpr double PeriodMs = 0.125;

std::vector<netlib::AcqSampleRec> records(std::size_t n, double (*shape)(double tMs)) {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.002);
    std::vector<netlib::AcqSampleRec> recs(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) * PeriodMs;
        recs[i].timeMs = t;
        recs[i].channel0 = static_cast<float>(shape(t) + noise(rng));
        recs[i].channel0Valid = -1;
        recs[i].driveState = 1;
    }
    return recs;
}

/// Torque after a step: a decaying 320 Hz ring on a falling transient.
double torqueRing(double t) {
    return 0.3 * std::exp(-t / 3) + 0.05 * std::exp(-t / 40) * std::sin(2 * std::numbers::pi * 0.32 * t);
}

/// Following error of a step: a fast fall to 0.2 with a 100 Hz ring that stays.
double ringingStep(double t) {
    return 0.75 * (0.2 + 0.8 * std::exp(-t / 4)) + 0.02 * std::sin(2 * std::numbers::pi * 0.1 * t);
}

void BM_ResonanceAnalysis(benchmark::State& state) {
    const auto recs = records(static_cast<std::size_t>(state.range(0)), torqueRing);
    const ResonanceCapture in{recs, 100, PeriodMs, 7, 8000, true, true, {}};
    AnalysisTraces traces;
    for (auto _ : state) {
        const auto r = ResonanceAnalysis::run(in, traces);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
}

void BM_StepResponseAnalysis(benchmark::State& state) {
    const auto recs = records(static_cast<std::size_t>(state.range(0)), ringingStep);
    const StepCapture in{recs, 400, PeriodMs, 52, true, false, 300, 0, 0};
    AnalysisTraces traces;
    for (auto _ : state) {
        StepResponseResult r;
        r.scopeRangeFactor = 4.0 / 3;
        StepResponseAnalysis::run(in, r, traces);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_ResonanceAnalysis)->Arg(2048)->Arg(16384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepResponseAnalysis)->Arg(4096)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
