/*
 * Computes a stage's twiddle factors, cos theta and -sin theta, one butterfly at a time in
 * ordinary doubles, and decides at run time which way of computing them suits the size and the
 * processor. scalar_lanes supplies the one-wide arithmetic that the shared kernel's templates are
 * instantiated with; the kernel goes back to std::cos and std::sin for values whose rounding it
 * can't settle. best_twiddle_method names a method, and stage_twiddles takes one and hands the
 * range m_begin to m_end to the function for it.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "exact_twiddles.h"
#include "plan_layout.h"
#include "spectral/spectral.h"

namespace spectral::detail {

namespace {

// One angle at a time, in plain double arithmetic.
struct scalar_lanes {
  using real = double;
  using whole = std::int32_t;
  using mask = bool;
  // With one lane the kernel's loop advances by 1, so a range of any length fits, and bit 0 of
  // lanes_set is the only one it looks at.
  static constexpr int width = 1;

  static real constant(double v) { return v; }
  static whole whole_constant(int v) { return v; }
  static whole ascending_from(int m) { return m; }
  static real to_real(whole w) { return static_cast<double>(w); }

  // a * b - p for p = fl(a * b), exactly (see twiddle_roots.cpp).
  static real product_error(real a, real b, real p) {
#if defined(FP_FAST_FMA)
    return std::fma(a, b, -p);
#else
    constexpr double splitter = 134217729.0;
    const double a_big = splitter * a;
    const double a_hi = a_big - (a_big - a);
    const double a_lo = a - a_hi;
    const double b_big = splitter * b;
    const double b_hi = b_big - (b_big - b);
    const double b_lo = b - b_hi;
    return ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo;
#endif
  }

  static whole bit_and(whole a, whole b) { return a & b; }
  static whole bit_or(whole a, whole b) { return a | b; }
  static whole shift_left(whole a, int n) { return a << n; }
  // The kernel shifts only non-negative values right, so this arithmetic shift agrees with the
  // logical one of the vector lanes.
  static whole shift_right(whole a, int n) { return a >> n; }
  static whole add(whole a, whole b) { return a + b; }
  static whole sub(whole a, whole b) { return a - b; }
  static whole abs(whole a) { return std::abs(a); }
  static mask negative(whole a) { return a < 0; }
  static mask low_bit_set(whole a) { return (a & 1) != 0; }

  static void gather_roots(const root_of_unity* roots, whole index, real& cos_hi, real& cos_lo,
                           real& sin_hi, real& sin_lo) {
    const root_of_unity& root = roots[index];
    cos_hi = root.cos_hi;
    cos_lo = root.cos_lo;
    sin_hi = root.sin_hi;
    sin_lo = root.sin_lo;
  }

  static real select(mask m, real if_set, real otherwise) { return m ? if_set : otherwise; }
  static real negate_where(mask m, real v) { return m ? -v : v; }
  // Gives eta its sign in x: minus eta ordinarily, plus eta where the angle was reflected about
  // its centre.
  static real negate_unless(mask m, real v) { return m ? v : -v; }
  static mask not_equal(real a, real b) { return a != b; }

  // 2^(e - 53) for hi in [2^e, 2^(e + 1)), normal and above 2^-969.
  static void store_twiddles(complex_value* out, real cos_theta, real sin_theta) {
    *out = {cos_theta, -sin_theta};
  }
  static unsigned lanes_set(mask m) { return m ? 1u : 0u; }
};

}  // namespace

}  // namespace spectral::detail

#include "twiddle_kernel.h"

namespace spectral::detail {

twiddle_method best_twiddle_method(int log2_size) {
#if defined(__GLIBC__)
  // Below 2^8 points the table of roots costs more than the few angles; above 2^24 the C
  // library's rounding has not been checked.
  if (log2_size < 8 || log2_size > 24 || 8.0 * std::atan(1.0) != two_pi)
    return twiddle_method::c_library;
#if defined(__x86_64__) && defined(__GNUC__)
  // Both features are needed, since the vector code is compiled for AVX2 and FMA together.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
    return twiddle_method::avx2_fma;
#endif
  return twiddle_method::portable;
#else
  static_cast<void>(log2_size);
  return twiddle_method::c_library;
#endif
}

void stage_twiddles_c_library(int s, int m_begin, int m_end, complex_value* out) {
  // One turn divided by 2^(s + 1): for s = 2 the step is an eighth of a turn. best_twiddle_method
  // accepts the other methods only if this run-time value of 2 pi equals two_pi, so that their
  // fallback angles match the ones here.
  const double step = (8.0 * std::atan(1.0)) / static_cast<double>(2 << s);
  for (int m = m_begin; m < m_end; ++m, ++out) {
    const double theta = static_cast<double>(butterfly_index(m, s)) * step;
    *out = {std::cos(theta), -std::sin(theta)};
  }
}

void stage_twiddles_portable(const twiddle_roots& roots, int s, int m_begin, int m_end,
                             complex_value* out, fallback_counts* counts) {
  twiddles_of_stage<scalar_lanes>(roots, s, m_begin, m_end, out, counts);
}

void stage_twiddles(twiddle_method method, const twiddle_roots& roots, int s, int m_begin,
                    int m_end, complex_value* out, fallback_counts* counts) {
  switch (method) {
    case twiddle_method::avx2_fma:
      stage_twiddles_avx2_fma(roots, s, m_begin, m_end, out, counts);
      return;
    case twiddle_method::portable:
      stage_twiddles_portable(roots, s, m_begin, m_end, out, counts);
      return;
    case twiddle_method::c_library:
      break;
  }
  // Reached by the break above. This path leaves counts untouched, because it has no rounding test
  // whose fallbacks could be counted.
  stage_twiddles_c_library(s, m_begin, m_end, out);
}

}  // namespace spectral::detail
