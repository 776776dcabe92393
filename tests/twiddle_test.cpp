// The plan's twiddles against the C library's own cosines and sines, computed in this run, for
// every distinct angle of a plan of 2^20 points: the angles of every smaller plan are among them
// (a plan's angles are those of the plan of half its size and more), so this covers every plan
// the tool makes, single transforms up to 2^20 points and blocks up to 2^16.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "bits.h"
#include "exact_twiddles.h"
#include "plan_layout.h"
#include "spectral/spectral.h"

namespace {

using spectral::complex_value;
using test_support::same_bits;

constexpr int log2_size = 20;
constexpr int size = 1 << log2_size;

// Under the sanitizers the sweep takes minutes; there every 61st butterfly of each stage is
// checked, still every stage and both sides of every power of two the stage's values cross.
#if defined(TIVORNA_SANITIZED)
constexpr int sweep_step = 61;
#else
constexpr int sweep_step = 1;
#endif

// The twiddle of butterfly m of stage s, as the plain form computes it.
complex_value c_library_twiddle(int s, int m) {
  const double step = (8.0 * std::atan(1.0)) / static_cast<double>(2 << s);
  const double theta = static_cast<double>(spectral::detail::butterfly_index(m, s)) * step;
  return {std::cos(theta), -std::sin(theta)};
}

// The butterflies whose angles are new in stage s: all of the last stage, the upper half of the
// array in the others.
int first_new_butterfly(int s) { return s == log2_size - 1 ? 0 : size / 4; }

::testing::AssertionResult same_twiddles(const complex_value* got, int s, int m_begin, int m_end) {
  for (int m = m_begin; m < m_end; m += sweep_step) {
    const complex_value want = c_library_twiddle(s, m);
    const complex_value& have = got[m - m_begin];
    if (!same_bits(have.re, want.re) || !same_bits(have.im, want.im))
      return ::testing::AssertionFailure()
             << "stage " << s << ", butterfly " << m << ": (" << have.re << ", " << have.im
             << ") where the C library gives (" << want.re << ", " << want.im << ")";
  }
  return ::testing::AssertionSuccess();
}

TEST(PlanTwiddles, EveryDistinctAngleHasTheCLibrarysBits) {
  const spectral::fft_plan plan = spectral::make_fft_plan(size);
  using spectral::detail::plan_access;
  ASSERT_EQ(plan_access::twiddle_count(plan), spectral::detail::twiddle_count(size, log2_size));
  const complex_value* twiddles = plan_access::twiddles(plan);
  EXPECT_TRUE(same_twiddles(twiddles, log2_size - 1, 0, size / 2));
  for (int s = log2_size - 2; s >= 0; --s)
    EXPECT_TRUE(same_twiddles(twiddles + spectral::detail::upper_twiddles_offset(plan, s), s,
                              size / 4, size / 2));
}

// Each method this machine can run, on its own, whichever the plan chose: the same bits, and
// only a small part of the values left to the C library (one in 24 lies within 1/48 of a
// spacing of a midpoint).
TEST(PlanTwiddles, EveryMethodGivesTheCLibrarysBits) {
  using spectral::detail::twiddle_method;
  std::vector<twiddle_method> methods = {twiddle_method::portable};
  if (spectral::detail::best_twiddle_method(log2_size) == twiddle_method::avx2_fma)
    methods.push_back(twiddle_method::avx2_fma);
  for (const twiddle_method method : methods) {
    const spectral::detail::twiddle_roots roots =
        spectral::detail::make_twiddle_roots(method, log2_size);
    spectral::detail::fallback_counts calls;
    std::size_t values = 0;
    for (int s = log2_size - 1; s >= 0; --s) {
      const int m_begin = first_new_butterfly(s);
      const spectral::detail::stage_source source =
          spectral::detail::prepare_stage(method, roots, s, m_begin, size / 2);
      std::vector<complex_value> twiddles(static_cast<std::size_t>(size / 2 - m_begin));
      spectral::detail::stage_twiddles(source, m_begin, size / 2, twiddles.data(), &calls);
      ASSERT_TRUE(same_twiddles(twiddles.data(), s, m_begin, size / 2))
          << "method " << static_cast<int>(method);
      values += 2 * twiddles.size();
    }
    EXPECT_LT(static_cast<double>(calls.cosines + calls.sines) / static_cast<double>(values), 0.05)
        << "method " << static_cast<int>(method);
  }
}

}  // namespace
