// The program's FFT against FFTW, 1,024 to 65,536 points. fftCalc itself stops at
// 16,384 points (16-bit counts); the transform kernel behind it runs every size.

#include "halvane/foundation/FFT.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#ifdef HALVANE_BENCH_FFTW
#include <fftw3.h>

using namespace halvane;
#endif

namespace {

// The fixed seed makes the sequence the same on each call, so the benchmarks below transform
// identical input at a given length; seeds 1 and 2 keep the real and imaginary parts different.
std::vector<double> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = dist(rng);
    return v;
}

void BM_fftCalc(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<double> re = noise(n, 1), im = noise(n, 2);
    std::vector<double> ro(n), io(n);
    for (auto _ : state) {
        FFT::fftCalc(re, im, ro, io);
        benchmark::DoNotOptimize(ro.data());
        benchmark::ClobberMemory();
    }
    // Counting points rather than transforms gives a rate that can be compared across sizes: 10
    // iterations at 1,024 points count as 10,240 items.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

void BM_fftKernel(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<double> re = noise(n, 1), im = noise(n, 2);
    std::vector<double> ro(n), io(n);
    for (auto _ : state) {
        // The kernel overwrites its arguments, so each pass starts from a fresh copy; without it
        // the next transform would take the previous spectrum as input. The copy is inside the
        // measured time, and the sizes already match, so it allocates nothing.
        ro = re;
        io = im;
        FFT::fftInPlace(ro.data(), io.data(), n);
        benchmark::DoNotOptimize(ro.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

#ifdef HALVANE_BENCH_FFTW
void BM_fftw(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    fftw_complex* in = fftw_alloc_complex(static_cast<size_t>(n));
    fftw_complex* out = fftw_alloc_complex(static_cast<size_t>(n));
    // Planning stays outside the timed loop, and FFTW_ESTIMATE picks a plan without running trial
    // transforms.
    fftw_plan plan = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    const std::vector<double> re = noise(static_cast<std::size_t>(n), 1),
                              im = noise(static_cast<std::size_t>(n), 2);
    for (auto _ : state) {
        // FFTW wants real and imaginary parts interleaved; this refill is timed too, like the
        // kernel's copy.
        for (int i = 0; i < n; ++i) {
            in[i][0] = re[static_cast<std::size_t>(i)];
            in[i][1] = im[static_cast<std::size_t>(i)];
        }
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}
BENCHMARK(BM_fftw)->RangeMultiplier(2)->Range(1024, 65536);
#endif

} // namespace

BENCHMARK(BM_fftCalc)->RangeMultiplier(2)->Range(1024, FFT::MaxPoints);
BENCHMARK(BM_fftKernel)->RangeMultiplier(2)->Range(1024, 65536);

BENCHMARK_MAIN();
