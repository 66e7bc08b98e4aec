#pragma once
// Made-up sample records for the analyses: values at a sample period, optional
// drive-state codes, and responses built from half-cosine swings between given
// extremes (so peaks and the final level are exact). Values are rounded to
// multiples of 2^-20, so the running sums of the filters are exact.

#include "netlib/api/AcqSampleRec.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace synth {

using netlib::AcqSampleRec;

inline std::vector<AcqSampleRec> records(const std::vector<double>& values, double periodMs = 0.125,
                                         const std::vector<int>& codes = {}) {
    std::vector<AcqSampleRec> recs(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        recs[i].timeMs = static_cast<double>(i) * periodMs;
        recs[i].channel0 = static_cast<float>(std::nearbyint(values[i] * 0x1p20) * 0x1p-20);
        recs[i].channel0Valid = -1;
        if (i < codes.size()) recs[i].driveState = codes[i];
    }
    return recs;
}

/// count values of f(t), t in ms from 0.
inline std::vector<double> sampled(std::size_t count, double periodMs,
                                   const std::function<double(double)>& f) {
    std::vector<double> v(count);
    for (std::size_t i = 0; i < count; ++i)
        v[i] = f(static_cast<double>(i) * periodMs);
    return v;
}

/// A response that holds extremes[0] for holdMs, then swings by half cosines of
/// halfMs each from one extreme to the next, and holds the last one.
inline std::function<double(double)> swings(std::vector<double> extremes, double holdMs, double halfMs) {
    return [extremes = std::move(extremes), holdMs, halfMs](double t) {
        if (t <= holdMs) return extremes.front();
        const double u = (t - holdMs) / halfMs;
        const auto k = static_cast<std::size_t>(u);
        if (k + 1 >= extremes.size()) return extremes.back();
        const double a = extremes[k], b = extremes[k + 1];
        return (a + b) / 2 + (a - b) / 2 * std::cos(std::numbers::pi * (u - static_cast<double>(k)));
    };
}

/// The time (ms) at which the swing from a to b that starts at startMs passes level.
inline double passing(double a, double b, double level, double startMs, double halfMs) {
    return startMs + halfMs * std::acos((level - (a + b) / 2) / ((a - b) / 2)) / std::numbers::pi;
}

} // namespace synth
