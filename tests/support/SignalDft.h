#pragma once
// Magnitude spectrum of the sample records' channel 0, by a direct DFT with a
// Hann window after removing the mean (bins 0 .. n/2), for tests that look for
// a resonance line in a captured signal.

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace testsupport {

template <typename Records>
std::vector<double> channel0Spectrum(const Records& recs) {
    const std::size_t n = recs.size();
    double mean = 0;
    for (const auto& r : recs)
        mean += r.channel0;
    mean /= static_cast<double>(n);
    std::vector<double> mag(n / 2 + 1);
    for (std::size_t k = 0; k < mag.size(); ++k) {
        std::complex<double> s;
        for (std::size_t i = 0; i < n; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / (n - 1));
            s += (recs[i].channel0 - mean) * w *
                 std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k * i) / static_cast<double>(n));
        }
        mag[k] = std::abs(s) / static_cast<double>(n);
    }
    return mag;
}

} // namespace testsupport
