// The plan's twiddles against the C library's own cosines and sines, computed in this run, for
// every distinct angle of a plan of 2^20 points: the angles of every smaller plan are among them
// (a plan's angles are those of the plan of half its size and more), so this covers every plan
// the tool makes, single transforms up to 2^20 points and blocks up to 2^16; and each method on
// its own at every size where its tables change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "bits.h"
#include "common/processor.h"
#include "radix2/exact_twiddles.h"
#include "radix2/plan_layout.h"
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

// The methods this machine can run.
std::vector<spectral::detail::twiddle_method> runnable_methods() {
  using spectral::detail::twiddle_method;
  std::vector<twiddle_method> methods = {twiddle_method::portable};
  if (spectral::detail::runs_avx2()) methods.push_back(twiddle_method::avx2_fma);
  return methods;
}

// Each method this machine can run, on its own, whichever the plan chose, at every size where
// the table of roots changes its layout (every 2^(15 - n)-th root below 2^15 points, all of
// them from there up), where the stages whose angles lie on roots take them in order (stages up
// to 14, and the first three on a period of 8), and where plans hold stage tables or distinct
// angles (2^16 to 2^19): the same bits as the C library, and only a small part of the values
// left to it (one in 24 lies within 1/48 of a spacing of a midpoint).
TEST(PlanTwiddles, EveryMethodGivesTheCLibrarysBitsAtEverySize) {
  for (int n = 8; n <= log2_size; ++n) {
    const int points = 1 << n;
    for (const auto method : runnable_methods()) {
      const spectral::detail::twiddle_roots roots = spectral::detail::make_twiddle_roots(method, n);
      spectral::detail::fallback_counts calls;
      std::size_t values = 0;
      for (int s = n - 1; s >= 0; --s) {
        const int m_begin = s == n - 1 ? 0 : points / 4;
        const spectral::detail::stage_source source =
            spectral::detail::prepare_stage(method, roots, s, m_begin, points / 2);
        std::vector<complex_value> twiddles(static_cast<std::size_t>(points / 2 - m_begin));
        spectral::detail::stage_twiddles(source, m_begin, points / 2, twiddles.data(), &calls);
        ASSERT_TRUE(same_twiddles(twiddles.data(), s, m_begin, points / 2))
            << "2^" << n << " points, method " << static_cast<int>(method);
        values += 2 * twiddles.size();
      }
      EXPECT_LT(static_cast<double>(calls.cosines + calls.sines) / static_cast<double>(values),
                0.05)
          << "2^" << n << " points, method " << static_cast<int>(method);
    }
  }
}

// Below 2^8 points and above 2^24 every value comes from the C library; SPECTRAL_PORTABLE
// forces the portable method, and with it every other kernel's portable form.
TEST(PlanTwiddles, TheMethodFollowsTheSizeAndTheOverride) {
  using spectral::detail::twiddle_method;
  EXPECT_EQ(spectral::detail::best_twiddle_method(7), twiddle_method::c_library);
  EXPECT_EQ(spectral::detail::best_twiddle_method(25), twiddle_method::c_library);
  const char* before = std::getenv("SPECTRAL_PORTABLE");
  const std::string kept = before != nullptr ? before : "";
  setenv("SPECTRAL_PORTABLE", "1", 1);
  EXPECT_FALSE(spectral::detail::runs_avx2());
  const twiddle_method forced = spectral::detail::best_twiddle_method(20);
  setenv("SPECTRAL_PORTABLE", "0", 1);
  const bool avx2_unforced = spectral::detail::runs_avx2();
  if (before != nullptr)
    setenv("SPECTRAL_PORTABLE", kept.c_str(), 1);
  else
    unsetenv("SPECTRAL_PORTABLE");
  EXPECT_TRUE(forced == twiddle_method::portable || forced == twiddle_method::c_library);
#if defined(__x86_64__)
  EXPECT_EQ(avx2_unforced, __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"));
#else
  EXPECT_FALSE(avx2_unforced);
#endif
}

}  // namespace
