/*
 * Holds the library's two-signal transform and its convolution to a plain reference bit for bit,
 * and the convolution also to a direct sum within a rounding tolerance. The bit comparisons pin
 * the order of operations: a rearranged formula can fail them while being just as accurate. The
 * other tests pin the edges: single values, small results known by hand, silence, and which
 * exception a refused count or plan raises. The convolution returns its whole transform, so the
 * result's size is a power of two and the tail past x + h - 1 values is padding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "bits.h"
#include "reference.h"
#include "spectral/spectral.h"

namespace {

using spectral::complex_value;
using test_support::random_samples;
using test_support::random_values;
using test_support::same_bits;

// The direct sum, exact for 16-bit samples and counts far below 2^21.
std::vector<double> direct_convolution(const std::vector<double>& x, const std::vector<double>& h) {
  // Sequences of 3 and 2 values overlap at 3 + 2 - 1 = 4 offsets. Two empty ones would wrap the
  // unsigned size, so callers pass at least one value each.
  std::vector<double> r(x.size() + h.size() - 1, 0.0);
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t j = 0; j < h.size(); ++j) r[i + j] += x[i] * h[j];
  return r;
}

TEST(FftTwoReal, SameBitsAsThePlainFormForPowersOfTwoUpTo65536) {
  for (int count = 1; count <= (1 << 16); count *= 2) {
    const std::vector<double> a = random_values(count, 300 + count);
    const std::vector<double> b = random_values(count, 400 + count);
    std::vector<complex_value> got_b(count), want_b(count);
    const auto got_a = spectral::fft_two_real(a.data(), b.data(), count, got_b.data());
    const auto want_a = reference::fft_two_real(a.data(), b.data(), count, want_b.data());
    // The spectrum of a is returned and that of b goes to the caller's array, so both need
    // comparing.
    ASSERT_TRUE(same_bits(got_a, want_a)) << "count " << count;
    ASSERT_TRUE(same_bits(got_b, want_b)) << "count " << count;
  }
}

TEST(FftTwoReal, SingleValuesAreTheirOwnSpectra) {
  const double a = 3.5;
  const double b = -1.25;
  complex_value b_spectrum{};
  const auto a_spectrum = spectral::fft_two_real(&a, &b, 1, &b_spectrum);
  ASSERT_EQ(a_spectrum.size(), 1u);
  EXPECT_EQ(a_spectrum[0].re, 3.5);
  EXPECT_EQ(a_spectrum[0].im, 0.0);
  EXPECT_EQ(b_spectrum.re, -1.25);
  EXPECT_EQ(b_spectrum.im, 0.0);
}

TEST(FftTwoReal, CountsOutsideTheDomainAreRefused) {
  const std::vector<double> a = random_values(6, 1);
  std::vector<complex_value> b_spectrum(6);
  // 6 is positive but no power of two; 0 and -3 are not positive.
  for (int count : {6, 0, -3})
    EXPECT_THROW(spectral::fft_two_real(a.data(), a.data(), count, b_spectrum.data()),
                 std::invalid_argument)
        << count;
  // This count is no power of two either, so length_error shows that the limit is checked first.
  // The arrays hold 6 values, so the refusal has to come before they are touched.
  EXPECT_THROW(spectral::fft_two_real(a.data(), a.data(), (1 << 30) + 1, b_spectrum.data()),
               std::length_error);
}

TEST(FftConvolve, SameBitsAsThePlainForm) {
  // Pairs around the powers of two, where the transform length changes.
  const struct {
    int x, h;
  } cases[] = {{1, 1},    {1, 2},     {2, 1},        {3, 2},         {5, 1},     {4, 5},
               {100, 29}, {129, 128}, {256, 1},      {256, 2},       {1000, 49}, {1025, 1024},
               {1, 4096}, {4097, 3},  {16000, 1600}, {32768, 32769}, {65537, 1}, {100000, 31073}};
  // 129 with 128 gives 256 values and fills its transform, while 256 with 2 gives 257 and needs
  // 512.
  for (const auto& c : cases) {
    const std::vector<double> x = random_samples(c.x, c.x);
    const std::vector<double> h = random_samples(c.h, 7 * c.h);
    const std::vector<double> want = reference::fft_convolve(x.data(), c.x, h.data(), c.h);
    ASSERT_TRUE(same_bits(spectral::fft_convolve(x.data(), c.x, h.data(), c.h), want))
        << c.x << " with " << c.h;
    const spectral::fft_plan plan = spectral::make_fft_plan(c.x + c.h - 1);
    ASSERT_TRUE(same_bits(spectral::fft_convolve(plan, x.data(), c.x, h.data(), c.h), want))
        << c.x << " with " << c.h << ", plan made beforehand";
  }
}

TEST(FftConvolve, APlanOfAnotherLengthIsRefused) {
  const double v[3] = {1, 2, 3};
  // 5 samples of convolution take a transform of 8 points
  EXPECT_THROW(spectral::fft_convolve(spectral::make_fft_plan(4), v, 3, v, 3),
               std::invalid_argument);
  // 16 points would hold the 5 values too, yet the length must match, not merely suffice.
  EXPECT_THROW(spectral::fft_convolve(spectral::make_fft_plan(16), v, 3, v, 3),
               std::invalid_argument);
  EXPECT_EQ(spectral::fft_convolve(spectral::make_fft_plan(5), v, 3, v, 3).size(), 8u);
}

TEST(FftConvolve, AgreesWithTheDirectSum) {
  for (const auto& [m, k] : {std::pair{3, 2}, std::pair{200, 57}, std::pair{3000, 1000}}) {
    const std::vector<double> x = random_samples(m, m);
    const std::vector<double> h = random_samples(k, k);
    const std::vector<double> want = direct_convolution(x, h);
    const std::vector<double> got = spectral::fft_convolve(x.data(), m, h.data(), k);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(spectral::next_pow2(m + k - 1)));
    // rounding grows with the length and with the largest possible sum, 32768^2 * k
    const double tolerance = 32768.0 * 32768.0 * k * got.size() * 0x1p-50;
    for (std::size_t n = 0; n < want.size(); ++n) ASSERT_NEAR(got[n], want[n], tolerance) << n;
    // For 3000 with 1000 these are positions 3999 to 4095, zero but for rounding; for 200 with 57
    // the 256 values fill the transform and the loop is empty.
    for (std::size_t n = want.size(); n < got.size(); ++n) ASSERT_NEAR(got[n], 0.0, tolerance) << n;
  }
}

TEST(FftConvolve, SmallCases) {
  const double x[] = {1, 2, 3};
  const double h[] = {1, 1};
  const std::vector<double> r = spectral::fft_convolve(x, 3, h, 2);
  ASSERT_EQ(r.size(), 4u);
  const double want[] = {1, 3, 5, 3};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[i], want[i], 1e-12);

  const double a = 3.0;
  const double b = -7.0;
  const std::vector<double> single = spectral::fft_convolve(&a, 1, &b, 1);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0], -21.0);
}

TEST(FftConvolve, SilenceThroughOneNonzeroValueIsExactlyZero) {
  const std::vector<double> x(37, 0.0);
  const double h = 12345.0;
  // Zeros stay exactly zero through sums and products with finite factors, so no tolerance is
  // needed.
  for (double v : spectral::fft_convolve(x.data(), 37, &h, 1)) EXPECT_EQ(v, 0.0);
}

TEST(FftConvolve, EmptyOrTooLongIsRefused) {
  const double v = 1.0;
  EXPECT_THROW(spectral::fft_convolve(&v, 0, &v, 1), std::invalid_argument);
  EXPECT_THROW(spectral::fft_convolve(&v, 1, &v, 0), std::invalid_argument);
  EXPECT_THROW(spectral::fft_convolve(&v, -1, &v, 1), std::invalid_argument);
  EXPECT_THROW(spectral::fft_convolve(&v, 1 << 30, &v, 2), std::length_error);
  // The plan of 4 points is wrong as well, but the count past 2^30 is reported first.
  EXPECT_THROW(spectral::fft_convolve(spectral::make_fft_plan(4), &v, 1 << 30, &v, 2),
               std::length_error);
}

}  // namespace
