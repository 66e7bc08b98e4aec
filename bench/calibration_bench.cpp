// Speed of the calibrations: the accuracy enhancement's spectrum of one 16,384-sample
// buffer against the bare transform of the same length (fft_bench's BM_fftCalc), one
// Update of each procedure in a step that works (a search step after a completed
// buffer), and a whole run of each on the built-in network's "Axis A" (tuned for the
// calibrations' speeds) on the manual clock (wall time per run; the motor time it covers
// is the counter motor_s).

#include "halvane/foundation/FFT.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/tuning/calibration/AccEnhSetupUtils.h"
#include "halvane/tuning/calibration/CalibrationSteps.h"
#include "halvane/tuning/calibration/ROSetupObj.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"

#include "BuiltInNetwork.h"

#include <QtCore/QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double kTickMs = 50;

/// The smallest of the repetitions, beside the mean and median the library gives.
double minimum(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

std::vector<netlib::AcqSampleRec> noiseRecords(std::size_t n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<netlib::AcqSampleRec> v(n);
    for (auto& r : v)
        r.channel0 = dist(rng);
    return v;
}

/// The transform alone, as fft_bench measures it.
void BM_fftCalc16384(benchmark::State& state) {
    const std::size_t n = 16384;
    std::vector<double> re(n), im(n, 0.0), ro(n), io(n);
    const auto recs = noiseRecords(n);
    for (std::size_t i = 0; i < n; ++i)
        re[i] = recs[i].channel0;
    for (auto _ : state) {
        halvane::FFT::fftCalc(re, im, ro, io);
        benchmark::DoNotOptimize(ro.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_fftCalc16384)->ComputeStatistics("min", minimum)->Unit(benchmark::kMicrosecond);

/// The procedure's spectrum of one buffer of 16,385 samples (U = 16,384): copy, transform, magnitudes.
void BM_AccEnhSpectrum16384(benchmark::State& state) {
    const auto recs = noiseRecords(16385);
    std::vector<double> re, im, mag;
    for (auto _ : state) {
        halvane::calib::magnitudeSpectrum(recs, 16384, re, im, mag);
        benchmark::DoNotOptimize(mag.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AccEnhSpectrum16384)->ComputeStatistics("min", minimum)->Unit(benchmark::kMicrosecond);

/// The built-in network with "Axis A" tuned for the calibrations' speeds (a position gain of
/// 5000; at the conservative factory gains their moves trip the tracking limit).
std::unique_ptr<bench::BuiltInNetwork> tunedNetwork() {
    auto net = std::make_unique<bench::BuiltInNetwork>();
    net->axisA()->Param(296)->Value()->setDblValue(5000);
    return net;
}

/// Advances the network by one TimerTick without calling the procedure.
void tick(bench::BuiltInNetwork& net) {
    net.clock.clock.advanceMs(kTickMs);
    QCoreApplication::processEvents();
}

/// One Update of procedure P in a working step (states from..to, no capture pending):
/// the network runs between the timed calls until the next such step; a run that ends
/// is started again. A fixed number of calls: the simulated time between them is long.
template <class P> void updateInWorkingSteps(benchmark::State& state, long from, long to) {
    const auto net = tunedNetwork();
    halvane::MotorJournals journals{QString()}; // the program's, kept in no file here
    P proc;
    proc.setJournals(&journals);
    proc.setNodeRef(net->axisA());
    proc.StartSetup();
    for (auto _ : state) {
        state.PauseTiming();
        for (int guard = 0; guard < 2000; ++guard) {
            if (!proc.Running()) proc.StartSetup();
            if (proc.State() >= from && proc.State() <= to && !proc.CapturePending()) break;
            if (proc.State() < from || proc.State() > to) proc.Update(); // the steps not measured
            tick(*net);
        }
        state.ResumeTiming();
        proc.Update();
    }
}

void BM_AccEnhSearchStepUpdate(benchmark::State& state) {
    using A = halvane::AccEnhSetupUtils;
    updateInWorkingSteps<A>(state, A::CoarsePhase, A::Amplitude);
}
BENCHMARK(BM_AccEnhSearchStepUpdate)
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000);

void BM_RoJudgeAndSearchUpdate(benchmark::State& state) {
    using R = halvane::ROSetupObj;
    updateInWorkingSteps<R>(state, R::JudgeForward, R::SearchStep);
}
BENCHMARK(BM_RoJudgeAndSearchUpdate)
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

/// A whole run from StartSetup to its end, driven from the network's TimerTick.
template <class P> void wholeRun(benchmark::State& state) {
    double motorMs = 0;
    for (auto _ : state) {
        state.PauseTiming(); // the network coming online is not part of the run
        auto net = tunedNetwork();
        halvane::MotorJournals journals{QString()}; // the program's, kept in no file here
        P proc;
        proc.setJournals(&journals);
        proc.setNodeRef(net->axisA());
        QObject::connect(net->lib->AppEvents(), &netlib::AppEvents::TimerTick, &proc, [&] { proc.Update(); });
        state.ResumeTiming();
        proc.StartSetup();
        int ticks = 0;
        while (proc.Running() && ticks < 4000) {
            tick(*net);
            ++ticks;
        }
        if (proc.SetupResult() != halvane::calib::Finished) state.SkipWithError("the run did not finish");
        motorMs = ticks * kTickMs;
        state.PauseTiming();
        proc.setNodeRef(nullptr);
        net.reset();
        state.ResumeTiming();
    }
    state.counters["motor_s"] = motorMs / 1000.0;
}

void BM_AccEnhWholeRun(benchmark::State& state) {
    wholeRun<halvane::AccEnhSetupUtils>(state);
}
BENCHMARK(BM_AccEnhWholeRun)->ComputeStatistics("min", minimum)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RoWholeRun(benchmark::State& state) {
    wholeRun<halvane::ROSetupObj>(state);
}
BENCHMARK(BM_RoWholeRun)->ComputeStatistics("min", minimum)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
