#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "radix2/exact_twiddles.h"
#include "radix2/plan_layout.h"
#include "spectral/radix2.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

// Every function from here to the end is compiled for AVX2 and FMA; only processors that have
// both reach them (best_twiddle_method).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

namespace spectral::detail {

namespace {

// One value at a time, for the table of roots, with the exact error of a product by FMA.
struct scalar_fma_lanes {
  using real = double;
  static real product_error(real a, real b, real p) { return std::fma(a, b, -p); }
};

// Four angles at a time: four doubles in a 256-bit register, their four indices as 32-bit
// integers in a 128-bit one. Only the pairs of them below run the kernel.
struct avx2_lanes {
  using real = __m256d;
  using whole = __m128i;
  using mask = __m256d;

  static real constant(double v) { return _mm256_set1_pd(v); }
  static whole whole_constant(int v) { return _mm_set1_epi32(v); }
  static whole ascending_from(int m) {
    return _mm_add_epi32(_mm_set1_epi32(m), _mm_setr_epi32(0, 1, 2, 3));
  }
  static real to_real(whole w) { return _mm256_cvtepi32_pd(w); }
  // butterfly_index(m + lane, s) - butterfly_index(m, s) for m a multiple of 4: the four lower
  // elements lie in one block from the third stage on, two and two or one and one before
  static real lower_index_offsets(int s) {
    return s == 0   ? _mm256_setr_pd(0.0, 2.0, 4.0, 6.0)
           : s == 1 ? _mm256_setr_pd(0.0, 1.0, 4.0, 5.0)
                    : _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
  }
  static real load(const double* p) { return _mm256_loadu_pd(p); }
  static real product_error(real a, real b, real p) { return _mm256_fmsub_pd(a, b, p); }
  static real multiply_add(real a, real b, real c) { return _mm256_fmadd_pd(a, b, c); }

  static whole bit_and(whole a, whole b) { return _mm_and_si128(a, b); }
  static whole bit_or(whole a, whole b) { return _mm_or_si128(a, b); }
  static whole shift_left(whole a, int n) { return _mm_sll_epi32(a, _mm_cvtsi32_si128(n)); }
  static whole shift_right(whole a, int n) { return _mm_srl_epi32(a, _mm_cvtsi32_si128(n)); }
  static whole add(whole a, whole b) { return _mm_add_epi32(a, b); }
  static whole sub(whole a, whole b) { return _mm_sub_epi32(a, b); }

  // Each root is a row (cos_hi, cos_lo, sin_hi, sin_lo). In the last stages of a large plan
  // four neighbouring angles share their root, which is then read once for all lanes. Otherwise
  // rows 0 and 2, and rows 1 and 3, are paired by halves, so that no shuffle crosses the halves
  // of a register (slow on some processors).
  static void gather_roots(const root_of_unity* roots, whole index, real& cos_hi, real& cos_lo,
                           real& sin_hi, real& sin_lo) {
    const root_of_unity* r0 = roots + _mm_cvtsi128_si32(index);
    const __m128i same = _mm_cmpeq_epi32(index, _mm_shuffle_epi32(index, 0));
    if (_mm_movemask_epi8(same) == 0xffff) {
      cos_hi = _mm256_broadcast_sd(&r0->cos_hi);
      cos_lo = _mm256_broadcast_sd(&r0->cos_lo);
      sin_hi = _mm256_broadcast_sd(&r0->sin_hi);
      sin_lo = _mm256_broadcast_sd(&r0->sin_lo);
      return;
    }
    const root_of_unity* r1 = roots + _mm_extract_epi32(index, 1);
    const root_of_unity* r2 = roots + _mm_extract_epi32(index, 2);
    const root_of_unity* r3 = roots + _mm_extract_epi32(index, 3);
    const real cos02 = pair_of_halves(&r0->cos_hi, &r2->cos_hi);  // c_hi0 c_lo0 c_hi2 c_lo2
    const real cos13 = pair_of_halves(&r1->cos_hi, &r3->cos_hi);
    const real sin02 = pair_of_halves(&r0->sin_hi, &r2->sin_hi);
    const real sin13 = pair_of_halves(&r1->sin_hi, &r3->sin_hi);
    cos_hi = _mm256_unpacklo_pd(cos02, cos13);
    cos_lo = _mm256_unpackhi_pd(cos02, cos13);
    sin_hi = _mm256_unpacklo_pd(sin02, sin13);
    sin_lo = _mm256_unpackhi_pd(sin02, sin13);
  }
  static real pair_of_halves(const double* low, const double* high) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(low)), _mm_loadu_pd(high), 1);
  }

  static real sign_bits() { return _mm256_set1_pd(-0.0); }
  static mask not_equal(real a, real b) { return _mm256_cmp_pd(a, b, _CMP_NEQ_UQ); }

  static void store_twiddles(complex_value* out, real cos_theta, real sin_theta) {
    const real minus_sin = _mm256_xor_pd(sin_theta, sign_bits());
    const real even = _mm256_unpacklo_pd(cos_theta, minus_sin);  // lanes 0 and 2
    const real odd = _mm256_unpackhi_pd(cos_theta, minus_sin);   // lanes 1 and 3
    _mm_storeu_pd(&out[0].re, _mm256_castpd256_pd128(even));
    _mm_storeu_pd(&out[1].re, _mm256_castpd256_pd128(odd));
    _mm_storeu_pd(&out[2].re, _mm256_extractf128_pd(even, 1));
    _mm_storeu_pd(&out[3].re, _mm256_extractf128_pd(odd, 1));
  }
  static unsigned lanes_set(mask m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
};

// Eight angles at a time as two vectors of four, each operation applied to both in turn. One
// group's chain of dependent operations is longer than the processor can look ahead; two
// interleaved ones keep its units busy.
struct vector_pair {
  __m256d first;
  __m256d second;
};
vector_pair operator+(vector_pair a, vector_pair b) {
  return {a.first + b.first, a.second + b.second};
}
vector_pair operator-(vector_pair a, vector_pair b) {
  return {a.first - b.first, a.second - b.second};
}
vector_pair operator*(vector_pair a, vector_pair b) {
  return {a.first * b.first, a.second * b.second};
}
vector_pair operator-(vector_pair a) { return {-a.first, -a.second}; }

struct avx2_pair_lanes {
  using single = avx2_lanes;
  using real = vector_pair;
  struct whole {
    __m128i first;
    __m128i second;
  };
  using mask = vector_pair;
  static constexpr int width = 8;

  static real constant(double v) { return {single::constant(v), single::constant(v)}; }
  static whole whole_constant(int v) {
    return {single::whole_constant(v), single::whole_constant(v)};
  }
  static whole ascending_from(int m) {
    return {single::ascending_from(m), single::ascending_from(m + 4)};
  }
  static real to_real(whole w) { return {single::to_real(w.first), single::to_real(w.second)}; }
  // for m a multiple of 8, the second four lower elements lie 4 places on from the fourth
  // stage, a whole block of 8 or more before
  static real lower_index_offsets(int s) {
    const __m256d four = single::lower_index_offsets(s);
    return {four, four + single::constant(static_cast<double>(butterfly_index(4, s)))};
  }
  static real load(const double* p) { return {single::load(p), single::load(p + 4)}; }
  static real product_error(real a, real b, real p) {
    return {single::product_error(a.first, b.first, p.first),
            single::product_error(a.second, b.second, p.second)};
  }
  static real multiply_add(real a, real b, real c) {
    return {single::multiply_add(a.first, b.first, c.first),
            single::multiply_add(a.second, b.second, c.second)};
  }

  static whole bit_and(whole a, whole b) {
    return {single::bit_and(a.first, b.first), single::bit_and(a.second, b.second)};
  }
  static whole bit_or(whole a, whole b) {
    return {single::bit_or(a.first, b.first), single::bit_or(a.second, b.second)};
  }
  static whole shift_left(whole a, int n) {
    return {single::shift_left(a.first, n), single::shift_left(a.second, n)};
  }
  static whole shift_right(whole a, int n) {
    return {single::shift_right(a.first, n), single::shift_right(a.second, n)};
  }
  static whole add(whole a, whole b) {
    return {single::add(a.first, b.first), single::add(a.second, b.second)};
  }
  static whole sub(whole a, whole b) {
    return {single::sub(a.first, b.first), single::sub(a.second, b.second)};
  }

  static void gather_roots(const root_of_unity* roots, whole index, real& cos_hi, real& cos_lo,
                           real& sin_hi, real& sin_lo) {
    single::gather_roots(roots, index.first, cos_hi.first, cos_lo.first, sin_hi.first,
                         sin_lo.first);
    single::gather_roots(roots, index.second, cos_hi.second, cos_lo.second, sin_hi.second,
                         sin_lo.second);
  }
  static mask not_equal(real a, real b) {
    return {single::not_equal(a.first, b.first), single::not_equal(a.second, b.second)};
  }
  static void store_twiddles(complex_value* out, real cos_theta, real sin_theta) {
    single::store_twiddles(out, cos_theta.first, sin_theta.first);
    single::store_twiddles(out + 4, cos_theta.second, sin_theta.second);
  }
  static unsigned lanes_set(mask m) {
    return single::lanes_set(m.first) | single::lanes_set(m.second) << 4;
  }
};

}  // namespace

}  // namespace spectral::detail

#include "radix2/twiddle_kernel.h"

namespace spectral::detail {

void compute_roots_avx2_fma(int shift, root_of_unity* roots) {
  compute_roots<scalar_fma_lanes>(shift, roots);
}

void stage_twiddles_avx2_fma(const root_of_unity* roots, int table_shift, int s, int m_begin,
                             int m_end, complex_value* out, fallback_counts& calls) {
  twiddles_of_stage<avx2_pair_lanes>(roots, table_shift, s, m_begin, m_end, out, calls);
}

void stage_twiddles_on_roots_avx2_fma(const double* in_order, int period, int s, int m_begin,
                                      int m_end, complex_value* out, fallback_counts& calls) {
  twiddles_of_stage_on_roots<avx2_pair_lanes>(in_order, period, s, m_begin, m_end, out, calls);
}

}  // namespace spectral::detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

namespace spectral::detail {

// Never chosen where the processor family has no AVX2.
void compute_roots_avx2_fma(int shift, root_of_unity* roots) {
  compute_roots_portable(shift, roots);
}

void stage_twiddles_avx2_fma(const root_of_unity* roots, int table_shift, int s, int m_begin,
                             int m_end, complex_value* out, fallback_counts& calls) {
  stage_twiddles_portable(roots, table_shift, s, m_begin, m_end, out, calls);
}

void stage_twiddles_on_roots_avx2_fma(const double* in_order, int period, int s, int m_begin,
                                      int m_end, complex_value* out, fallback_counts& calls) {
  stage_twiddles_on_roots_portable(in_order, period, s, m_begin, m_end, out, calls);
}

}  // namespace spectral::detail

#endif
