#pragma once
// A small seeded noise source for the simulated motor. Its own generator (not
// the standard distributions) so the sequence is the same on every platform.

#include <cstdint>

namespace netlib::sim {

class SimNoise {
public:
    explicit SimNoise(std::uint64_t seed = 1) { reseed(seed); }
    void reseed(std::uint64_t seed);
    /// Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    /// Approximately normal, mean 0, standard deviation 1 (sum of four uniforms).
    double gauss() {
        // Irwin-Hall with four terms, each a 16-bit quarter of one draw: variance 4/12, scaled to 1.
        const std::uint64_t r = next();
        // the four quarters added pairwise within the word: two 32-bit sums, then their sum
        constexpr std::uint64_t kLowQuarters = 0x0000FFFF0000FFFFULL;
        const std::uint64_t pairs = (r & kLowQuarters) + ((r >> 16) & kLowQuarters);
        // the two 32-bit sums added in the upper half of pairs x (2^32 + 1); below 2^18, so signed
        const double sum = static_cast<double>(static_cast<std::int64_t>((pairs * 0x100000001ULL) >> 32));
        // scaling by 2^-16 is exact, so one multiply by sqrt(3) / 2^16 gives the value of the two
        constexpr double kScale = 1.7320508075688772 * (1.0 / 65536.0);
        return (sum + 2.0) * kScale - 2.0 * 1.7320508075688772;
    }

private:
    // xorshift64* (defined here: the servo sample draws three times)
    std::uint64_t next() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545F4914F6CDD1DULL;
    }
    std::uint64_t m_state = 1;
};

} // namespace netlib::sim
