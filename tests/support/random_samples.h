// Reproducible random 16-bit samples for the tests' inputs.
#ifndef TIVORNA_TESTS_SUPPORT_RANDOM_SAMPLES_H
#define TIVORNA_TESTS_SUPPORT_RANDOM_SAMPLES_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace test_support {

// count samples drawn uniformly from -amplitude .. amplitude, the same for the same seed.
inline std::vector<std::int16_t> random_samples(std::size_t count, unsigned seed,
                                                int amplitude = 20000) {
  std::mt19937 engine(seed);
  std::uniform_int_distribution<int> value(-amplitude, amplitude);
  std::vector<std::int16_t> samples(count);
  for (auto& s : samples) s = static_cast<std::int16_t>(value(engine));
  return samples;
}

// count samples from -amplitude .. amplitude by a linear congruential generator: a noise that the
// recipe's and the batch's tests make alike, the same on every platform for the same seed.
inline std::vector<std::int16_t> noise_samples(std::size_t count, unsigned seed,
                                               int amplitude = 10000) {
  std::vector<std::int16_t> s(count);
  for (std::size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] =
        static_cast<std::int16_t>(static_cast<int>((seed >> 16) % (2 * amplitude + 1)) - amplitude);
  }
  return s;
}

// frames samples from -peak .. peak by a 64-bit linear congruential generator (the top bits of
// each state), the same on every platform for the same state.
inline std::vector<std::int16_t> pseudo_random(std::size_t frames, std::uint64_t state, int peak) {
  std::vector<std::int16_t> s(frames);
  for (auto& v : s) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    v = static_cast<std::int16_t>(static_cast<int>((state >> 33) % (2 * peak + 1)) - peak);
  }
  return s;
}

}  // namespace test_support

#endif
