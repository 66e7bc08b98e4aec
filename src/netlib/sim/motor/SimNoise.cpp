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

std::uint64_t SimNoise::next() {
    // xorshift64*
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    return m_state * 0x2545F4914F6CDD1DULL;
}

double SimNoise::uniform() {
    return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
}

double SimNoise::gauss() {
    // Irwin-Hall with four terms, each a 16-bit quarter of one draw: variance 4/12, scaled to 1.
    const std::uint64_t r = next();
    const double sum =
        static_cast<double>((r & 0xFFFF) + ((r >> 16) & 0xFFFF) + ((r >> 32) & 0xFFFF) + (r >> 48));
    return (sum + 2.0) * (1.0 / 65536.0) * 1.7320508075688772 - 2.0 * 1.7320508075688772;
}

} // namespace netlib::sim
