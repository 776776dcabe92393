#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

#include "common/processor.h"
#include "radix2/exact_twiddles.h"
#include "radix2/plan_layout.h"
#include "spectral/radix2.h"

namespace spectral::detail {

namespace {

// One angle at a time, in plain double arithmetic.
struct scalar_lanes {
  using real = double;
  using whole = std::int32_t;
  using mask = bool;
  static constexpr int width = 1;

  static real constant(double v) { return v; }
  static whole whole_constant(int v) { return v; }
  static whole ascending_from(int m) { return m; }
  static real lower_index_offsets(int) { return 0.0; }
  static real to_real(whole w) { return static_cast<double>(w); }
  static real load(const double* p) { return *p; }

  // a * b - p for p = fl(a * b), exactly: by one fused multiply-add where the processor has
  // it, else by Dekker's splitting of each factor into halves whose products are exact.
  static real product_error(real a, real b, real p) {
#if defined(FP_FAST_FMA)
    return std::fma(a, b, -p);
#else
    constexpr double splitter = 134217729.0;  // 2^27 + 1
    const double a_big = splitter * a;
    const double a_hi = a_big - (a_big - a);
    const double a_lo = a - a_hi;
    const double b_big = splitter * b;
    const double b_hi = b_big - (b_big - b);
    const double b_lo = b - b_hi;
    return ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo;
#endif
  }
  static real multiply_add(real a, real b, real c) { return a * b + c; }

  static whole bit_and(whole a, whole b) { return a & b; }
  static whole bit_or(whole a, whole b) { return a | b; }
  static whole shift_left(whole a, int n) { return a << n; }
  static whole shift_right(whole a, int n) { return a >> n; }
  static whole add(whole a, whole b) { return a + b; }
  static whole sub(whole a, whole b) { return a - b; }

  static void gather_roots(const root_of_unity* roots, whole index, real& cos_hi, real& cos_lo,
                           real& sin_hi, real& sin_lo) {
    const root_of_unity& root = roots[index];
    cos_hi = root.cos_hi;
    cos_lo = root.cos_lo;
    sin_hi = root.sin_hi;
    sin_lo = root.sin_lo;
  }

  static mask not_equal(real a, real b) { return a != b; }
  static void store_twiddles(complex_value* out, real cos_theta, real sin_theta) {
    *out = {cos_theta, -sin_theta};
  }
  static unsigned lanes_set(mask m) { return m ? 1u : 0u; }
};

}  // namespace

}  // namespace spectral::detail

#include "radix2/twiddle_kernel.h"

namespace spectral::detail {

namespace {

// A stage whose angles all lie on roots of the table, and whose roots each serve at least this
// many angles, takes them in order from a copy of its own.
constexpr int angles_per_root_for_a_copy = 8;

// The stage's roots part by part for twiddles_of_stage_on_roots: r = 0 .. 2^s - 1, the root of
// 2 pi r / 2^(s + 1), which is table root r 2^(14 - s); eight of them for the first three
// stages, repeated.
std::vector<double> roots_in_order(const twiddle_roots& table, int s, int period) {
  std::vector<double> in_order(4 * static_cast<std::size_t>(period));
  const int mask = (1 << s) - 1;
  for (int i = 0; i < period; ++i) {
    const root_of_unity& root = table.roots[((i & mask) << (14 - s)) >> table.shift];
    in_order[i] = root.cos_hi;
    in_order[period + i] = root.cos_lo;
    in_order[2 * period + i] = root.sin_hi;
    in_order[3 * period + i] = root.sin_lo;
  }
  return in_order;
}

// Whether the C library this process runs on, not the one it was built against, is one on
// which the premise of unsure_factor was checked (twiddle_kernel.h).
bool c_library_checked() {
#if defined(__GLIBC__)
  const std::string_view version = gnu_get_libc_version();
  for (const std::string_view checked : {"2.36"})
    if (version == checked) return true;
#endif
  return false;
}

}  // namespace

twiddle_method best_twiddle_method(int log2_size) {
#if defined(__GLIBC__)
  // Below 2^8 points the table of roots costs more than the few angles; above 2^24 the C
  // library's rounding has not been checked.
  if (log2_size < 8 || log2_size > 24 || !c_library_checked() || 8.0 * std::atan(1.0) != two_pi)
    return twiddle_method::c_library;
  return runs_avx2() ? twiddle_method::avx2_fma : twiddle_method::portable;
#else
  static_cast<void>(log2_size);
  return twiddle_method::c_library;
#endif
}

twiddle_roots make_twiddle_roots(twiddle_method method, int log2_size) {
  twiddle_roots table;
  if (method == twiddle_method::c_library) return table;
  table.shift = log2_size >= 15 ? 0 : 15 - log2_size;
  table.roots.resize(static_cast<std::size_t>((1 << 14 >> table.shift) + 1));
  if (method == twiddle_method::avx2_fma)
    compute_roots_avx2_fma(table.shift, table.roots.data());
  else
    compute_roots_portable(table.shift, table.roots.data());
  return table;
}

void compute_roots_portable(int shift, root_of_unity* roots) {
  compute_roots<scalar_lanes>(shift, roots);
}

void stage_twiddles_portable(const root_of_unity* roots, int table_shift, int s, int m_begin,
                             int m_end, complex_value* out, fallback_counts& calls) {
  twiddles_of_stage<scalar_lanes>(roots, table_shift, s, m_begin, m_end, out, calls);
}

void stage_twiddles_on_roots_portable(const double* in_order, int period, int s, int m_begin,
                                      int m_end, complex_value* out, fallback_counts& calls) {
  twiddles_of_stage_on_roots<scalar_lanes>(in_order, period, s, m_begin, m_end, out, calls);
}

void accurate_twiddles_portable(const stage_source& source, int m_begin, int m_end,
                                accurate_twiddle* out) {
  const twiddle_roots& table = *source.table;
  if (source.period != 0) {
    const from_roots_in_order<scalar_lanes> in_order{source.roots_in_order.data(), source.period,
                                                     constants_of_stage(source.s, 0), 0.0};
    accurate_values_in_order<scalar_lanes>(in_order, m_begin, m_end, out);
  } else {
    const from_table<scalar_lanes> from{table.roots.data(),
                                        constants_of_stage(source.s, table.shift)};
    accurate_values_in_order<scalar_lanes>(from, m_begin, m_end, out);
  }
}

stage_source prepare_stage(twiddle_method method, const twiddle_roots& table, int s, int m_begin,
                           int m_end) {
  stage_source source{method, s, &table, 0, {}};
  // angles on roots: M = r 2^(29 - s) a multiple of 2^15
  if (method != twiddle_method::c_library && s <= 14 &&
      (m_end - m_begin) / angles_per_root_for_a_copy >= (1 << s)) {
    source.period = s < 3 ? 8 : 1 << s;
    source.roots_in_order = roots_in_order(table, s, source.period);
  }
  return source;
}

void stage_twiddles(const stage_source& source, int m_begin, int m_end, complex_value* out,
                    fallback_counts* counts) {
  const int s = source.s;
  if (source.method == twiddle_method::c_library) {
    const double step = (8.0 * std::atan(1.0)) / static_cast<double>(2 << s);
    for (int m = m_begin; m < m_end; ++m, ++out) {
      const double theta = static_cast<double>(butterfly_index(m, s)) * step;
      *out = {std::cos(theta), -std::sin(theta)};
    }
    return;
  }
  fallback_counts calls;
  const bool avx2 = source.method == twiddle_method::avx2_fma;
  const twiddle_roots& table = *source.table;
  if (source.period != 0) {
    const double* in_order = source.roots_in_order.data();
    if (avx2)
      stage_twiddles_on_roots_avx2_fma(in_order, source.period, s, m_begin, m_end, out, calls);
    else
      stage_twiddles_on_roots_portable(in_order, source.period, s, m_begin, m_end, out, calls);
  } else if (avx2) {
    stage_twiddles_avx2_fma(table.roots.data(), table.shift, s, m_begin, m_end, out, calls);
  } else {
    stage_twiddles_portable(table.roots.data(), table.shift, s, m_begin, m_end, out, calls);
  }
  if (counts != nullptr) {
    counts->cosines += calls.cosines;
    counts->sines += calls.sines;
  }
}

}  // namespace spectral::detail
