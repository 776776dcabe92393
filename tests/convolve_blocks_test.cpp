#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>

#include "bits.h"
#include "blocks/block_layout.h"
#include "spectral/spectral.h"

namespace {

using spectral::detail::block_layout;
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
// multiple of 1024 (where blocks and partitions of the small layouts meet) and random ones:
// a block put in the wrong place or left out spans thousands of positions.
std::vector<std::size_t> positions_to_check(std::size_t total, int random_count) {
  std::vector<std::size_t> positions;
  if (total <= 20000) {
    for (std::size_t n = 0; n < total; ++n) positions.push_back(n);
    return positions;
  }
  for (std::size_t n = 0; n < 50; ++n) positions.insert(positions.end(), {n, total - 1 - n});
  for (std::size_t edge = 1024; edge < total; edge += 1024)
    for (std::size_t n = edge - 1; n < std::min(total, edge + 1); ++n) positions.push_back(n);
  std::mt19937_64 engine(total);
  std::uniform_int_distribution<std::size_t> any(0, total - 1);
  for (int i = 0; i < random_count; ++i) positions.push_back(any(engine));
  return positions;
}

double magnitude_sum(const std::vector<double>& v) {
  double sum = 0;
  for (double s : v) sum += std::fabs(s);
  return sum;
}

double largest_magnitude(const std::vector<double>& v) {
  double largest = 0;
  for (double s : v) largest = std::max(largest, std::fabs(s));
  return largest;
}

// Per value, with e = 21u * log2(L) for each transform of L points (forward, inverse and the
// partitions' spectra) and the products and their sum over P partitions rounded once each:
// |error| <= (3e + (P + 4)u) * sum|filter| * max|signal| * sqrt(2L), L and P the layout's own.
// The filter is the shorter sequence. Misplaced output is off by the size of the values.
double error_bound(const std::vector<double>& x, const std::vector<double>& h,
                   const block_layout& layout) {
  const double u = 0x1p-53;
  const double transform = layout.transform;
  const double per_unit =
      (63 * std::log2(transform) + layout.partitions + 4) * u * std::sqrt(2 * transform);
  const std::vector<double>& filter = h.size() <= x.size() ? h : x;
  const std::vector<double>& signal = h.size() <= x.size() ? x : h;
  return per_unit * magnitude_sum(filter) * largest_magnitude(signal);
}

// The layout the public routines choose for these sequences.
block_layout chosen_layout(const std::vector<double>& x, const std::vector<double>& h) {
  return spectral::detail::choose_block_layout(std::min(x.size(), h.size()));
}

std::vector<double> values_holding(const std::vector<double>& x, std::size_t total) {
  std::vector<double> values(total, 12345.0);  // the tail's contents must not matter
  std::copy(x.begin(), x.end(), values.begin());
  return values;
}

void expect_direct_sums(const std::vector<double>& values, const std::vector<double>& x,
                        const std::vector<double>& h, const block_layout& layout,
                        int random_count) {
  const double tolerance = error_bound(x, h, layout);
  for (std::size_t n : positions_to_check(values.size(), random_count))
    ASSERT_NEAR(values[n], direct_value(x, h, n), tolerance)
        << n << " of " << x.size() << " with " << h.size();
}

// Through the public function, with the layout it chooses: the shortest transform, the lengths
// around each change of transform (2.5 times the shorter sequence rounded up to a power of two:
// 4096 up to 1638 samples, then 8192, ... 2^18 up to 104857), the first partitioned layout
// (partitions of 32768 from 104858 on), a response longer than the speech, and one that is
// longer by far.
TEST(FftConvolveInPlace, AgreesWithTheDirectSum) {
  const struct {
    int x, h;
  } cases[] = {{1, 1},           {3, 2},           {1, 5000},       {5000, 1},      {250000, 3},
               {20000, 1638},    {20000, 1639},    {100000, 16000}, {80000, 26214}, {80000, 26215},
               {600000, 104857}, {300000, 104858}, {30000, 140001}, {1000, 200000}};
  for (const auto& c : cases) {
    const std::vector<double> x = random_samples(c.x, c.x + 1);
    const std::vector<double> h = random_samples(c.h, 3 * c.h);
    std::vector<double> values = values_holding(x, x.size() + h.size() - 1);
    EXPECT_EQ(spectral::fft_convolve_in_place(values.data(), c.x, h.data(), c.h), values.data());
    expect_direct_sums(values, x, h, chosen_layout(x, h), 1500);
  }
}

// Every way the frames can fall, on small transforms: 1 to 9 partitions (the last one short),
// one partition nearly as long as the transform, an odd and an even number of frames, one
// stream alone (a signal shorter than two blocks: nothing rides in the imaginary part, and none
// of its rounding reaches the output), the response as the longer sequence, and transforms with
// stages above the chunks (2^14 points) and an odd number of radix-2 levels (2^15).
TEST(ConvolveInBlocks, EveryLayoutAgreesWithTheDirectSum) {
  const struct {
    int x, h;
    block_layout layout;
  } cases[] = {
      {1000, 27, {64, 38, 27, 1}},
      {1000, 60, {64, 5, 60, 1}},
      {1000, 32, {64, 32, 32, 1}},
      {1000, 59, {64, 32, 32, 2}},
      {1000, 90, {64, 32, 32, 3}},
      {1000, 120, {64, 32, 32, 4}},
      {1000, 130, {64, 32, 32, 5}},
      {1000, 180, {64, 32, 32, 6}},
      {1000, 223, {64, 32, 32, 7}},
      {1000, 250, {64, 32, 32, 8}},
      {2000, 270, {64, 32, 32, 9}},
      {1024, 100, {128, 64, 64, 2}},
      {1088, 100, {128, 64, 64, 2}},
      {100, 90, {128, 64, 64, 2}},
      {90, 1000, {64, 32, 32, 3}},
      {50, 300, {64, 15, 50, 1}},
      {200000, 5000, {1 << 14, 11385, 5000, 1}},
      {150000, 20000, {1 << 14, 8192, 8192, 3}},
      {150000, 9000, {1 << 15, 23769, 9000, 1}},
  };
  for (const auto& c : cases) {
    const std::vector<double> x = random_samples(c.x, c.x + 7);
    const std::vector<double> h = random_samples(c.h, 5 * c.h);
    std::vector<double> values = values_holding(x, x.size() + h.size() - 1);
    EXPECT_EQ(spectral::detail::convolve_in_blocks(values.data(), c.x, h.data(), c.h, c.layout),
              values.data());
    expect_direct_sums(values, x, h, c.layout, 3000);
  }
}

std::vector<std::int16_t> as_samples(const std::vector<double>& values) {
  return {values.begin(), values.end()};
}

// The float form reads the samples themselves, and either one may be the longer.
TEST(FftConvolveSamples, AgreesWithTheDirectSumToTheFloatsPrecision) {
  const struct { int x, h; } cases[] = {{250000, 3}, {300000, 104858}, {30000, 140001}};
  for (const auto& c : cases) {
    const std::vector<double> x = random_samples(c.x, c.x + 1);
    const std::vector<double> h = random_samples(c.h, 3 * c.h);
    const std::vector<std::int16_t> xs = as_samples(x);
    const std::vector<std::int16_t> hs = as_samples(h);
    std::vector<float> out(x.size() + h.size() - 1, 12345.0f);
    EXPECT_EQ(spectral::fft_convolve_samples(xs.data(), c.x, hs.data(), c.h, out.data()),
              out.data());
    // Where the halves' outputs meet, a value is two parts each rounded to a float: the first
    // part's rounding is bounded only by the largest magnitude a part can have.
    const double tolerance = error_bound(x, h, chosen_layout(x, h));
    const double largest_part =
        std::max(magnitude_sum(h) * largest_magnitude(x), magnitude_sum(x) * largest_magnitude(h));
    for (std::size_t n : positions_to_check(out.size(), 1500)) {
      const double exact = direct_value(x, h, n);
      ASSERT_NEAR(out[n], exact, tolerance + 0x1p-24 * (std::fabs(exact) + largest_part))
          << n << " of " << c.x << " with " << c.h;
    }
  }
}

// Refused before anything is read or written.
TEST(FftConvolveInPlace, CountsOutsideTheDomainAreRefused) {
  std::vector<double> values{1.0, 2.0, 3.0};
  const double h = 2.0;
  const std::int16_t sample = 2;
  std::vector<float> out{1.0f, 2.0f};
  for (const auto& [x_count, h_count] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-4, 1}}) {
    EXPECT_THROW(spectral::fft_convolve_in_place(values.data(), x_count, &h, h_count),
                 std::invalid_argument);
    EXPECT_THROW(spectral::fft_convolve_samples(&sample, x_count, &sample, h_count, out.data()),
                 std::invalid_argument);
  }
  EXPECT_THROW(spectral::fft_convolve_in_place(values.data(), 2147483647, &h, 2),
               std::length_error);
  EXPECT_THROW(spectral::fft_convolve_samples(&sample, 2147483647, &sample, 2, out.data()),
               std::length_error);
  EXPECT_EQ(values, (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(out, (std::vector<float>{1.0f, 2.0f}));
}

}  // namespace
