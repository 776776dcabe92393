#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "bits.h"
#include "spectral/spectral.h"

namespace {

using test_support::random_samples;

// One value of the convolution by the direct sum, exact in 64-bit integers.
double direct_value(const std::vector<double>& x, const std::vector<double>& h, std::size_t n) {
  std::int64_t sum = 0;
  const std::size_t k_end = std::min(n + 1, x.size());
  for (std::size_t k = n >= h.size() ? n - h.size() + 1 : 0; k < k_end; ++k)
    sum += static_cast<std::int64_t>(x[k]) * static_cast<std::int64_t>(h[n - k]);
  return static_cast<double>(sum);
}

// Every position of a short result; of a long one the first and last, those around each
// multiple of 4096 (where blocks and partitions meet) and a random sample.
std::vector<std::size_t> positions_to_check(std::size_t total) {
  std::vector<std::size_t> positions;
  if (total <= 20000) {
    for (std::size_t n = 0; n < total; ++n) positions.push_back(n);
    return positions;
  }
  for (std::size_t n = 0; n < 50; ++n) positions.insert(positions.end(), {n, total - 1 - n});
  for (std::size_t edge = 4096; edge < total; edge += 4096)
    for (std::size_t n = edge - 2; n < std::min(total, edge + 2); ++n) positions.push_back(n);
  std::mt19937_64 engine(total);
  std::uniform_int_distribution<std::size_t> any(0, total - 1);
  for (int i = 0; i < 3000; ++i) positions.push_back(any(engine));
  return positions;
}

TEST(FftConvolveInPlace, AgreesWithTheDirectSum) {
  const struct {
    int x, h;
  } cases[] = {{1, 1},          {3, 2},      {1, 5000},      {5000, 1},       {12289, 4096},
               {100000, 16000}, {250000, 3}, {70000, 70000}, {30000, 140001}, {1000, 200000}};
  for (const auto& c : cases) {
    const std::vector<double> x = random_samples(c.x, c.x + 1);
    const std::vector<double> h = random_samples(c.h, 3 * c.h);
    const std::size_t total = x.size() + h.size() - 1;
    std::vector<double> values(total, 12345.0);  // the tail's contents must not matter
    std::copy(x.begin(), x.end(), values.begin());
    EXPECT_EQ(spectral::fft_convolve_in_place(values.data(), c.x, h.data(), c.h), values.data());

    // A transform's rounding error grows with the magnitudes it mixes: 32768 times the sum of
    // |h| bounds every value, and the error stays below 2^-36 of that even for the shortest h,
    // whose transforms mix thousands of full-scale samples. A block put in the wrong place is
    // off by the size of the values themselves.
    double h_magnitude = 0;
    for (double v : h) h_magnitude += std::fabs(v);
    const double tolerance = 32768.0 * h_magnitude * 0x1p-36;
    for (std::size_t n : positions_to_check(total))
      ASSERT_NEAR(values[n], direct_value(x, h, n), tolerance)
          << n << " of " << c.x << " with " << c.h;
  }
}

TEST(FftConvolveInPlace, CountsOutsideTheDomainLeaveTheValuesAlone) {
  std::vector<double> values{1.0, 2.0, 3.0};
  const double h = 2.0;
  for (const auto& [x_count, h_count] :
       {std::pair{0, 1}, std::pair{1, 0}, std::pair{-4, 1}, std::pair{2147483647, 2}}) {
    spectral::fft_convolve_in_place(values.data(), x_count, &h, h_count);
    EXPECT_EQ(values, (std::vector<double>{1.0, 2.0, 3.0}));
  }
}

}  // namespace
