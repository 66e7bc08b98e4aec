#pragma once
// The small statistics the tuner's phases compute on a captured buffer, the
// larger/smaller of two values as the phases compare them, and the duration of a
// move. Pure functions over a buffer of sample records (a vector or the
// acquisition's copy-free view); indices are 0-based record indices.
//
// The value of a record is its channel 0 (the monitored variable divided by the
// monitor gain); the drive-state code is the one at byte 28.

#include "netlib/api/AcqSampleRec.h"

#include <cstdint>
#include <span>

namespace halvane {

class SampleStats {
public:
    using Samples = std::span<const netlib::AcqSampleRec>;

    /// Mean of the values first..last (inclusive) times gain; 0 when first > last or
    /// the range holds no record of the buffer.
    static double MeanSample(Samples samples, std::int32_t first, std::int32_t last, double gain);
    /// (highest - lowest value) over first..last times gain, compared in single
    /// precision; 0 when first > last. The range is clipped to the buffer.
    static double PeakToPeakSample(Samples samples, std::int32_t first, std::int32_t last, double gain);
    /// The largest absolute value of the whole buffer (no gain); 0 for an empty one.
    static double PeakAbsSample(Samples samples);
    /// True as soon as four records in a row carry drive-state code 2 (over the
    /// velocity limit), 3 or 4 (torque saturated) or 6 (voltage saturated).
    static bool CheckSampleKinds(Samples samples);

    /// The larger of a and b; on a tie, b.
    template <class T> static constexpr const T& Max(const T& a, const T& b) { return a > b ? a : b; }
    /// The smaller of a and b; on a tie, b.
    template <class T> static constexpr const T& Min(const T& a, const T& b) { return a < b ? a : b; }

    /// Duration of a move of dist at velocity limit vel and acceleration acc: a
    /// trapezoid when vel^2 / acc <= |dist|, else a triangle.
    static double MoveTime(double dist, double vel, double acc);
};

} // namespace halvane
