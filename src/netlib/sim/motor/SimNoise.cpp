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

double SimNoise::uniform() {
    // xorshift64*
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    const std::uint64_t r = m_state * 0x2545F4914F6CDD1DULL;
    return static_cast<double>(r >> 11) * (1.0 / 9007199254740992.0);
}

double SimNoise::gauss() {
    // Irwin-Hall with four terms: variance 4/12, scaled to 1.
    const double s = uniform() + uniform() + uniform() + uniform() - 2.0;
    return s * 1.7320508075688772;
}

} // namespace netlib::sim
