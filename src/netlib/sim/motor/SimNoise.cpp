#include "netlib/sim/motor/SimNoise.h"

#include <cmath>

namespace netlib::sim {

void SimNoise::reseed(std::uint64_t seed) {
    // splitmix64 of the seed so that small seeds still give a well-mixed state
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    m_state = (z ^ (z >> 31)) | 1ULL;
}

} // namespace netlib::sim
