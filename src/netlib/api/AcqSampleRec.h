#pragma once
// One acquired sample as the data acquisition delivers it (48 bytes).

#include <cstddef>
#include <cstdint>

namespace netlib {

struct AcqSampleRec {
    double timeMs = 0;           // 0  sample time, 0 = trigger
    float channel0 = 0;          // 8  monitored variable / gain, in [-1, 1)
    float channel1 = 0;          // 12 input word: 2 enable, 4 input A, 8 input B, 16 steps active
    float channel2 = 0;          // 16 not read by the program (the simulated engine's monitored value)
    float channel3 = 0;          // 20 not read by the program (the simulated engine's range)
    std::int32_t moveState = 0;  // 24 move state code
    std::int32_t driveState = 0; // 28 drive state code
    std::uint8_t unused32[2] = {};
    std::int16_t flag34 = 0; // 34 a flag nobody uses (0 / -1)
    std::uint8_t unused36[2] = {};
    std::int16_t channel0Valid = 0; // 38 channel 0 valid (0 / -1)
    std::uint8_t unused40[8] = {};
};

static_assert(sizeof(AcqSampleRec) == 48);
static_assert(offsetof(AcqSampleRec, channel0) == 8);
static_assert(offsetof(AcqSampleRec, channel1) == 12);
static_assert(offsetof(AcqSampleRec, moveState) == 24);
static_assert(offsetof(AcqSampleRec, driveState) == 28);
static_assert(offsetof(AcqSampleRec, flag34) == 34);
static_assert(offsetof(AcqSampleRec, channel0Valid) == 38);

} // namespace netlib
