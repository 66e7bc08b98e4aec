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
    double uniform();
    /// Approximately normal, mean 0, standard deviation 1 (sum of four uniforms).
    double gauss();

private:
    std::uint64_t next();
    std::uint64_t m_state = 1;
};

} // namespace netlib::sim
