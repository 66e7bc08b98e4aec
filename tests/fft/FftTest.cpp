#include "halvane/foundation/FFT.h"
#include "netlib/api/OutsideError.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>

using namespace halvane;

// The reference transform below must round exactly like the program's.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

using FFT::fftCalc;
using FFT::fftMagnitude;

namespace {

struct Spectrum {
    std::vector<double> re, im;
};

Spectrum transform(const std::vector<double>& re, const std::vector<double>& im) {
    Spectrum s{std::vector<double>(re.size()), std::vector<double>(re.size())};
    fftCalc(re, im, s.re, s.im);
    return s;
}

std::vector<std::complex<double>> directDft(const std::vector<double>& re, const std::vector<double>& im) {
    const std::size_t n = re.size();
    std::vector<std::complex<double>> out(n);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t t = 0; t < n; ++t)
            out[k] +=
                std::complex<double>(re[t], im[t]) *
                std::polar(1.0, -2.0 * M_PI * static_cast<double>((k * t) % n) / static_cast<double>(n));
    return out;
}

std::vector<netlib::AcqSampleRec> samplesOf(const std::vector<float>& values) {
    std::vector<netlib::AcqSampleRec> s(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        s[i].channel0 = values[i];
    return s;
}

std::int32_t errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const netlib::OutsideError& e) {
        return e.number();
    }
    return 0;
}

// The transform as it was before its twiddle factors were cached: the recurrence
// runs inside every call. The program's transform must give the same bits.
void referenceFft(double* re, double* im, std::size_t n) {
    if (n < 2) return;
    const std::size_t nm1 = n - 1;
    const std::size_t nd2 = n / 2;
    std::size_t m = 0;
    while ((std::size_t{1} << m) < n)
        ++m;
    std::size_t j = nd2;
    for (std::size_t i = 1; i + 2 <= n; ++i) {
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        std::size_t k = nd2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
    for (std::size_t l = 1; l <= m; ++l) {
        const std::size_t le = std::size_t{1} << l;
        const std::size_t le2 = le / 2;
        double ur = 1;
        double ui = 0;
        const double sr = std::cos(FFT::PI / static_cast<double>(le2));
        const double si = -std::sin(FFT::PI / static_cast<double>(le2));
        for (std::size_t jj = 1; jj <= le2; ++jj) {
            for (std::size_t i = jj - 1; i <= nm1; i += le) {
                const std::size_t ip = i + le2;
                const double tr = re[ip] * ur - im[ip] * ui;
                const double ti = re[ip] * ui + im[ip] * ur;
                re[ip] = re[i] - tr;
                im[ip] = im[i] - ti;
                re[i] = re[i] + tr;
                im[i] = im[i] + ti;
            }
            const double t = ur;
            ur = t * sr - ui * si;
            ui = t * si + ui * sr;
        }
    }
}

// Inputs that exercise the rounding: uniform values, values spread over many
// binary orders with both signs, and a few zeros of either sign.
std::vector<double> awkwardValues(std::size_t n, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-60, 60);
    std::uniform_int_distribution<int> kind(0, 9);
    std::vector<double> v(n);
    for (double& x : v) {
        switch (kind(rng)) {
        case 0: x = -0.0; break;
        case 1: x = 0.0; break;
        case 2:
        case 3: x = std::ldexp(mantissa(rng), exponent(rng)); break;
        default: x = mantissa(rng); break;
        }
    }
    return v;
}

// Where two spectra first differ, or an empty text. Values must match bit for bit;
// only a NaN may stand for a NaN of another sign or payload.
std::string firstDifference(const std::vector<double>& got, const std::vector<double>& want) {
    for (std::size_t k = 0; k < want.size(); ++k) {
        if (std::isnan(got[k]) && std::isnan(want[k])) continue;
        if (std::bit_cast<std::uint64_t>(got[k]) != std::bit_cast<std::uint64_t>(want[k])) {
            std::ostringstream out;
            out.precision(17);
            out << "bin " << k << ": " << got[k] << " instead of " << want[k];
            return out.str();
        }
    }
    return {};
}

// Transforms re + i*im with fftCalc (or the kernel alone, past fftCalc's limit) and
// with the reference; returns the first difference, or an empty text.
std::string compareWithReference(const std::vector<double>& re, const std::vector<double>& im) {
    const std::size_t n = re.size();
    std::vector<double> ro(n), io(n);
    if (n <= static_cast<std::size_t>(FFT::MaxPoints)) {
        fftCalc(re, im, ro, io);
    } else {
        ro = re;
        io = im;
        FFT::fftInPlace(ro.data(), io.data(), n);
    }
    std::vector<double> wantRe = re, wantIm = im;
    referenceFft(wantRe.data(), wantIm.data(), n);
    if (std::string d = firstDifference(ro, wantRe); !d.empty()) return "n=" + std::to_string(n) + " real " + d;
    if (std::string d = firstDifference(io, wantIm); !d.empty()) return "n=" + std::to_string(n) + " imag " + d;
    return {};
}

std::string compareOnRandomInput(std::size_t n, std::mt19937_64& rng) {
    const std::vector<double> re = awkwardValues(n, rng);
    return compareWithReference(re, awkwardValues(n, rng));
}

} // namespace

// First in this file, so the twiddle factors are not cached yet: threads that
// start transforms of every size at once must each get the reference's bits.
TEST(FftCalc, ConcurrentFirstUseGivesTheSameBits) {
    constexpr int Threads = 8;
    std::vector<std::string> failures(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([t, &failures] {
            std::mt19937_64 rng(static_cast<std::uint64_t>(100 + t));
            // Each thread walks the sizes from a different starting point.
            for (int s = 0; s <= 14; ++s) {
                const std::size_t n = std::size_t{1} << ((s + 2 * t) % 15);
                const std::string diff = compareOnRandomInput(n, rng);
                if (!diff.empty() && failures[static_cast<std::size_t>(t)].empty())
                    failures[static_cast<std::size_t>(t)] = diff;
            }
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < Threads; ++t)
        EXPECT_EQ(failures[static_cast<std::size_t>(t)], "") << "thread " << t;
}

TEST(FftCalc, BitIdenticalToTheReferenceAtEverySize) {
    std::mt19937_64 rng(20261214);
    // Every power of two fftCalc accepts, several inputs each, then the kernel alone
    // past the 16-bit limit; sizes are revisited so cached factors get reused.
    for (int round = 0; round < 3; ++round)
        for (std::size_t n = 1; n <= 65536; n *= 2)
            EXPECT_EQ(compareOnRandomInput(n, rng), "");
}

TEST(FftCalc, SpecialValuesSpreadLikeTheReference) {
    // Each row puts one special value into an otherwise random input.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        std::size_t n, at;
        double re, im;
    };
    for (const Case c : {Case{8, 3, inf, 0.0}, Case{8, 0, 0.0, -inf}, Case{64, 17, nan, 1.0},
                         Case{1024, 1023, tiny, -tiny}, Case{256, 5, 1e308, -1e308}}) {
        std::mt19937_64 rng(c.n + c.at);
        std::vector<double> re = awkwardValues(c.n, rng), im = awkwardValues(c.n, rng);
        re[c.at] = c.re;
        im[c.at] = c.im;
        EXPECT_EQ(compareWithReference(re, im), "") << "special value at " << c.at;
    }
}

TEST(FftCalc, MatchesADirectDftOnRandomInputs) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (std::size_t n : {2u, 4u, 16u, 128u, 1024u}) {
        std::vector<double> re(n), im(n);
        for (std::size_t i = 0; i < n; ++i) {
            re[i] = dist(rng);
            im[i] = dist(rng);
        }
        const Spectrum s = transform(re, im);
        const auto expected = directDft(re, im);
        // The twiddles use PI = 3.14159265, a few 1e-9 off pi.
        const double tolerance = 1e-7 * static_cast<double>(n);
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(s.re[k], expected[k].real(), tolerance) << "n=" << n << " k=" << k;
            EXPECT_NEAR(s.im[k], expected[k].imag(), tolerance) << "n=" << n << " k=" << k;
        }
    }
}

TEST(FftCalc, SmallExactCases) {
    // One point: unchanged.
    Spectrum s = transform({2.5}, {-1.0});
    EXPECT_EQ(s.re, std::vector<double>{2.5});
    EXPECT_EQ(s.im, std::vector<double>{-1.0});
    // Two points: sum and difference.
    s = transform({3.0, 1.25}, {0.5, -0.5});
    EXPECT_EQ(s.re, (std::vector<double>{4.25, 1.75}));
    EXPECT_EQ(s.im, (std::vector<double>{0.0, 1.0}));
    // An impulse gives exactly 1 + 0i in every bin.
    s = transform({1, 0, 0, 0, 0, 0, 0, 0}, std::vector<double>(8, 0.0));
    EXPECT_EQ(s.re, std::vector<double>(8, 1.0));
    EXPECT_EQ(s.im, std::vector<double>(8, 0.0));
    // A constant: N in bin 0, 0 (to rounding) elsewhere.
    s = transform(std::vector<double>(8, 1.0), std::vector<double>(8, 0.0));
    EXPECT_EQ(s.re[0], 8.0);
    EXPECT_EQ(s.im[0], 0.0);
    for (int k = 1; k < 8; ++k) {
        EXPECT_NEAR(s.re[k], 0.0, 1e-12);
        EXPECT_NEAR(s.im[k], 0.0, 1e-12);
    }
}

TEST(FftCalc, OutputsMayBeTheInputs) {
    std::vector<double> re{1, 2, 3, 4, 5, 6, 7, 8}, im{0, -1, 0, 1, 0, -1, 0, 1};
    const Spectrum separate = transform(re, im);
    fftCalc(re, im, re, im);
    EXPECT_EQ(re, separate.re);
    EXPECT_EQ(im, separate.im);
}

TEST(FftCalc, CountErrors) {
    std::vector<double> re{1, 2, 3, 4, 5, 6}, im(6, 0.0), ro(6, 0.0), io(6, 0.0);
    try {
        fftCalc(re, im, ro, io);
        FAIL() << "no error";
    } catch (const netlib::OutsideError& e) {
        EXPECT_EQ(e.number(), static_cast<std::int32_t>(0x80040000u));
        EXPECT_EQ(e.source(), "fftCalc");
        EXPECT_EQ(e.description(), "Input Sample Count not a power of 2");
    }
    EXPECT_EQ(ro, re); // the outputs hold the copied inputs
    EXPECT_EQ(io, im);

    std::vector<double> big(32768, 1.0), bigOut(32768, 0.0), bigIm(32768, 0.0), bigImOut(32768, 0.0);
    EXPECT_EQ(errorOf([&] { fftCalc(big, bigIm, bigOut, bigImOut); }), FFT::ErrOverflow);
    std::vector<double> shortIm(3, 0.0);
    EXPECT_EQ(errorOf([&] { fftCalc(re, shortIm, ro, io); }), FFT::ErrSubscript);
    std::vector<double> none;
    EXPECT_EQ(errorOf([&] { fftCalc(none, none, none, none); }), FFT::ErrNotPowerOfTwo);
    // 16,384 points is the largest transform.
    std::vector<double> most(16384, 0.0), mostOut(16384), mostIm(16384, 0.0), mostImOut(16384);
    most[0] = 1;
    EXPECT_EQ(errorOf([&] { fftCalc(most, mostIm, mostOut, mostImOut); }), 0);
    EXPECT_EQ(mostOut[16383], 1.0);
}

TEST(FftMagnitude, FitsTheStretchToTheNearestPowerOfTwo) {
    struct Case {
        int samples;
        int points;
    };
    for (const Case c : {Case{600, 512}, Case{800, 1024}, Case{768, 1024}, Case{2, 2}, Case{3, 4},
                         Case{30000, 16384}, Case{24575, 16384}}) {
        const auto samples = samplesOf(std::vector<float>(static_cast<std::size_t>(c.samples), 0.25f));
        std::vector<double> result;
        fftMagnitude(samples, 0, c.samples - 1, result);
        EXPECT_EQ(static_cast<int>(result.size()), c.points) << c.samples;
        EXPECT_EQ(FFT::fftPoints(c.samples), c.points) << c.samples;
    }
}

TEST(FftMagnitude, PadsWithZerosOnlyPastTheEndOfTheSamples) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> values(1200);
    for (float& v : values)
        v = dist(rng);
    const auto samples = samplesOf(values);

    // 800 samples at the end of the array: padded with zeros to 1024.
    std::vector<double> result;
    fftMagnitude(samples, 400, 1199, result);
    std::vector<double> re(1024, 0.0), im(1024, 0.0);
    for (int i = 0; i < 800; ++i)
        re[static_cast<std::size_t>(i)] = values[static_cast<std::size_t>(400 + i)];
    Spectrum s = transform(re, im);
    ASSERT_EQ(result.size(), 1024u);
    for (std::size_t k = 0; k < 1024; ++k)
        EXPECT_EQ(result[k], 2 * std::sqrt(s.re[k] * s.re[k] + s.im[k] * s.im[k]) / 1024) << k;

    // 800 samples from the start: the 224 after endIdx come from the array.
    fftMagnitude(samples, 0, 799, result);
    for (int i = 0; i < 1024; ++i)
        re[static_cast<std::size_t>(i)] = values[static_cast<std::size_t>(i)];
    s = transform(re, im);
    EXPECT_EQ(result[5], 2 * std::sqrt(s.re[5] * s.re[5] + s.im[5] * s.im[5]) / 1024);
}

TEST(FftMagnitude, AmplitudesOfAConstantAndASine) {
    std::vector<float> values(1024);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] =
            0.5f + 0.25f * static_cast<float>(std::sin(2 * M_PI * 16 * static_cast<double>(i) / 1024));
    std::vector<double> result;
    fftMagnitude(samplesOf(values), 0, 1023, result);
    EXPECT_NEAR(result[0], 1.0, 1e-6); // bin 0 is doubled like the others: 2c
    EXPECT_NEAR(result[16], 0.25, 1e-6);
    EXPECT_NEAR(result[1024 - 16], 0.25, 1e-6); // the mirrored upper half is filled too
    EXPECT_NEAR(result[100], 0.0, 1e-6);
}

TEST(FftMagnitude, TooShortAStretchLeavesTheResultAsItWas) {
    const auto samples = samplesOf({1, 2, 3, 4});
    std::vector<double> result{42.0};
    fftMagnitude(samples, 2, 2, result);
    fftMagnitude(samples, 3, 1, result);
    EXPECT_EQ(result, std::vector<double>{42.0});
}
