// Reproducible random 16-bit samples for the tests' inputs.
#ifndef TESTS_RANDOM_SAMPLES_H
#define TESTS_RANDOM_SAMPLES_H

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

}  // namespace test_support

#endif
