#pragma once
// Complex radix-2 FFT on arrays of doubles, and the amplitude spectrum of a
// stretch of acquired samples. The twiddle factors come from a recurrence with
// PI = 3.14159265 (not full-precision pi), and the operations run in a fixed
// order, so results are reproducible to the last digit. The bit-reversal pairs
// and the twiddle factors of each size are computed on its first use and kept;
// transforms may run on several threads at once.
//
// Arrays are std::vector<double> indexed from 0; element k stands for the k-th
// element from the lower bound of the original arrays (the lower bound does not
// change the result). Errors are netlib::OutsideError.

#include "netlib/api/AcqSampleRec.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace halvane {

namespace FFT {

/// The constant used for the twiddle factors.
inline constexpr double PI = 3.14159265;
/// Largest transform: counts are 16-bit.
inline constexpr int MaxPoints = 16384;

inline constexpr std::int32_t ErrNotPowerOfTwo = static_cast<std::int32_t>(0x80040000u);
inline constexpr std::int32_t ErrOverflow = static_cast<std::int32_t>(0x800A0006u);
inline constexpr std::int32_t ErrSubscript = static_cast<std::int32_t>(0x800A0009u);

/// Copies the inputs to the outputs (sized like realOut) and transforms the outputs
/// in place: forward, unscaled. The outputs may be the inputs.
/// Raises ErrNotPowerOfTwo ("Input Sample Count not a power of 2", the outputs then
/// hold the copied inputs), ErrOverflow for more than 32,767 points, ErrSubscript
/// when an array is shorter than realOut.
void fftCalc(const std::vector<double>& realIn, const std::vector<double>& imagIn,
             std::vector<double>& realOut, std::vector<double>& imagOut);

/// Amplitude spectrum of samples[startIdx..endIdx] (channel 0): the stretch is fitted
/// to the nearest power of two (a tie goes to the larger; at most 16,384 points),
/// padded with 0 past the end of samples (a vector, or a copy-free view of a captured
/// buffer). result gets all NPOW bins: 2 * |X(k)| / NPOW. Leaves result untouched when
/// endIdx - startIdx < 1.
void fftMagnitude(std::span<const netlib::AcqSampleRec> samples, std::int32_t startIdx, std::int32_t endIdx,
                  std::vector<double>& result);

/// The number of points fftMagnitude uses for n samples.
int fftPoints(std::int64_t n);

/// The transform itself (bit-reversal sort and butterflies) on n points, n a power
/// of two; no count limit. fftCalc runs it after its checks.
void fftInPlace(double* re, double* im, std::size_t n);

} // namespace FFT

} // namespace halvane
