/*
 * Checks the spectrum of a real sequence that spectral::fft_real_halves builds from its even and
 * odd halves. The result is held bit for bit against a plain step-by-step form written here,
 * against exact small cases, and against the complex transform within a bound. That bound and the
 * symmetry test both follow from joining angles built on 6.2831852 instead of the full 2*pi, which
 * leaves an error far above rounding.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "bits.h"
#include "reference.h"
#include "spectral/spectral.h"

namespace {

using spectral::complex_value;
using test_support::random_values;
using test_support::same_bits;

// The transform by halves the plain way, step by step, on the plain two-real transform.
std::vector<complex_value> plain_fft_real_halves(const double* x, int count) {
  // Needs an even count. The even and odd samples go as two real sequences through one transform
  // of count / 2 points, giving E and O; then X[k] = E[k] + c * O[k] and X[k + half] = E[k] - c *
  // O[k]. For {3.5, -1.25}, half is 1 and c is 1, so the values are 2.25 and 4.75.
  const int half = count / 2;
  std::vector<double> even(static_cast<std::size_t>(half));
  std::vector<double> odd(static_cast<std::size_t>(half));
  for (int n = 0; n < count; ++n) {
    if (n % 2 == 0) {
      even[n / 2] = x[n];
    } else {
      odd[(n - 1) / 2] = x[n];
    }
  }
  // Equal bits depend on these very digits and on the angle being the product k * step: more
  // digits of pi or a running sum would round differently.
  const double step = 6.2831852 / count;
  std::vector<complex_value> o(static_cast<std::size_t>(half));
  const std::vector<complex_value> e =
      reference::fft_two_real(even.data(), odd.data(), half, o.data());
  std::vector<complex_value> result(static_cast<std::size_t>(count));
  for (int k = 0; k < half; ++k) {
    const double theta = k * step;
    const complex_value c{std::cos(theta), -std::sin(theta)};
    const complex_value t = spectral::complex_mul(c, o[k]);
    result[k] = spectral::complex_add(e[k], t);
    result[k + half] = spectral::complex_sub(e[k], t);
  }
  return result;
}

std::vector<complex_value> as_complex(const std::vector<double>& x) {
  std::vector<complex_value> z(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) z[n] = {x[n], 0.0};
  return z;
}

double distance(complex_value a, complex_value b) { return std::hypot(a.re - b.re, a.im - b.im); }

// The largest distance between X[count - k] and the conjugate of X[k], k = 1 .. count - 1: zero
// for the exact spectrum of a real sequence.
double conjugate_symmetry_error(const std::vector<complex_value>& spectrum) {
  const std::size_t count = spectrum.size();
  double worst = 0.0;
  // k = 0 is left out, as its partner would lie one past the end. At k = count / 2 the value is
  // its own partner, and the distance is twice its imaginary part.
  for (std::size_t k = 1; k < count; ++k)
    worst = std::max(worst, distance(spectrum[count - k], spectral::complex_conj(spectrum[k])));
  return worst;
}

TEST(FftRealHalves, SameBitsAsThePlainFormForPowersOfTwoUpTo65536) {
  for (int count = 2; count <= (1 << 16); count *= 2) {
    const std::vector<double> x = random_values(count, 500 + count);
    ASSERT_TRUE(same_bits(spectral::fft_real_halves(x.data(), count),
                          plain_fft_real_halves(x.data(), count)))
        << "count " << count;
  }
}

TEST(FftRealHalves, TwoValuesGiveTheirSumAndDifferenceExactly) {
  const double x[] = {3.5, -1.25};
  const std::vector<complex_value> spectrum = spectral::fft_real_halves(x, 2);
  ASSERT_EQ(spectrum.size(), 2u);
  EXPECT_EQ(spectrum[0].re, 2.25);
  EXPECT_EQ(spectrum[0].im, 0.0);
  EXPECT_EQ(spectrum[1].re, 4.75);
  EXPECT_EQ(spectrum[1].im, 0.0);
}

TEST(FftRealHalves, ImpulseOfEightGivesOnes) {
  // The impulse lies in the even half and the odd half is all zero, so the joining constant plays
  // no part and the ones are exact.
  const double x[] = {1, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<complex_value> spectrum = spectral::fft_real_halves(x, 8);
  ASSERT_EQ(spectrum.size(), 8u);
  for (std::size_t k = 0; k < spectrum.size(); ++k) {
    EXPECT_EQ(spectrum[k].re, 1.0) << k;
    EXPECT_EQ(spectrum[k].im, 0.0) << k;
  }
}

TEST(FftRealHalves, AgreesWithTheComplexTransformWithinTheConstantsError) {
  // 6.2831852 is short of 2*pi by this much; the joining angles of k < count / 2 are short by
  // less than half of it, which moves each value by at most that angle times the total
  // magnitude of the odd samples, and so of all the samples.
  const double shortfall = 2.0 * std::numbers::pi - 6.2831852;
  for (int count = 2; count <= (1 << 16); count *= 2) {
    const std::vector<double> x = random_values(count, 700 + count);
    double magnitude = 0.0;
    for (double v : x) magnitude += std::fabs(v);
    // The second term allows for rounding and grows with the length: at 65536 it is 2^-32, still
    // far below shortfall / 2, about 5.4e-8.
    const double tolerance = (shortfall / 2 + count * 0x1p-48) * magnitude;
    const std::vector<complex_value> got = spectral::fft_real_halves(x.data(), count);
    const std::vector<complex_value> want = spectral::fft(as_complex(x).data(), count);
    ASSERT_EQ(got.size(), want.size());
    for (int k = 0; k < count; ++k)
      ASSERT_LE(distance(got[k], want[k]), tolerance) << "count " << count << ", k " << k;
  }
}

TEST(FftRealHalves, ConjugateSymmetryIsBrokenByTheConstantOnly) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    const std::vector<double> x = random_values(16, seed);
    const double halves = conjugate_symmetry_error(spectral::fft_real_halves(x.data(), 16));
    const double complex_transform =
        conjugate_symmetry_error(spectral::fft(as_complex(x).data(), 16));
    // The lower limit matters as much as the upper: it fails if the joining constant is ever made
    // more exact, which would change the output's bits.
    EXPECT_GT(halves, 1e-8) << "seed " << seed;
    EXPECT_LT(halves, 1e-6) << "seed " << seed;
    EXPECT_LT(complex_transform, 1e-13) << "seed " << seed;
  }
}

TEST(FftRealHalves, CountsOutsideTheDomainAreRefusedAndReadNothing) {
  // A null input shows that nothing is read.
  for (int count : {INT_MIN, -8, -1, 0, 1, 3, 6, 12, 1000})
    EXPECT_THROW(spectral::fft_real_halves(nullptr, count), std::invalid_argument)
        << "count " << count;
  // Neither count is a power of two, yet the error is the one for length, so the size has to be
  // tested first.
  for (int count : {(1 << 30) + 1, INT_MAX})
    EXPECT_THROW(spectral::fft_real_halves(nullptr, count), std::length_error) << "count " << count;
}

}  // namespace
