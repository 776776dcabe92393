// Exact comparison of results, bit for bit, and the inputs the comparisons run on.
#ifndef TIVORNA_TESTS_SUPPORT_BITS_H
#define TIVORNA_TESTS_SUPPORT_BITS_H

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "spectral/basics.h"

namespace test_support {

using spectral::complex_value;

// Compares the representations, not the values: 0.0 and -0.0 differ here although == holds for
// them, and a NaN matches a NaN of the same bits although == fails.
inline bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The sizes are compared first, which keeps want[i] in bounds in the loop; the failure names only
// the first index that differs.
inline ::testing::AssertionResult same_bits(const std::vector<double>& got,
                                            const std::vector<double>& want) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << "size " << got.size() << " != " << want.size();
  for (std::size_t i = 0; i < got.size(); ++i)
    if (!same_bits(got[i], want[i]))
      return ::testing::AssertionFailure()
             << "first difference at " << i << ": " << got[i] << " != " << want[i];
  return ::testing::AssertionSuccess();
}

// Both pointers must reach count values; a count of 0 succeeds without reading either.
inline ::testing::AssertionResult same_bits(const complex_value* got, const complex_value* want,
                                            std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (!same_bits(got[i].re, want[i].re) || !same_bits(got[i].im, want[i].im))
      return ::testing::AssertionFailure()
             << "first difference at " << i << ": (" << got[i].re << ", " << got[i].im << ") != ("
             << want[i].re << ", " << want[i].im << ")";
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult same_bits(const std::vector<complex_value>& got,
                                            const std::vector<complex_value>& want) {
  // The pointer form takes one count for both sides, so unequal sizes must be caught here.
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << "size " << got.size() << " != " << want.size();
  return same_bits(got.data(), want.data(), got.size());
}

// Values in [-1, 1], the same for the same seed.
inline std::vector<double> random_values(int count, unsigned seed) {
  // The standard fixes this engine's sequence but not the distribution's, so another standard
  // library may draw other values from the same seed.
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> values(static_cast<std::size_t>(count));
  for (double& v : values) v = uniform(engine);
  return values;
}

// Whole numbers in the range of 16-bit samples, as the tool feeds them.
inline std::vector<double> random_samples(int count, unsigned seed) {
  std::mt19937_64 engine(seed);
  // Both bounds can be drawn, and each value fits a 16-bit integer as well as a double, so
  // converting between them loses nothing.
  std::uniform_int_distribution<int> uniform(-32768, 32767);
  std::vector<double> values(static_cast<std::size_t>(count));
  for (double& v : values) v = uniform(engine);
  return values;
}

// Pairs neighbouring draws of one sequence: value 3 is {parts[6], parts[7]}. 2 * count must fit an
// int.
inline std::vector<complex_value> random_complex(int count, unsigned seed) {
  const std::vector<double> parts = random_values(2 * count, seed);
  std::vector<complex_value> values(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) values[i] = {parts[2 * i], parts[2 * i + 1]};
  return values;
}

}  // namespace test_support

#endif
