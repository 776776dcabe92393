#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "exact_twiddles.h"
#include "plan_layout.h"
#include "spectral/spectral.h"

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
// integers in a 128-bit one.
struct avx2_lanes {
  using real = __m256d;
  using whole = __m128i;
  using mask = __m256d;
  static constexpr int width = 4;

  static real constant(double v) { return _mm256_set1_pd(v); }
  static whole whole_constant(int v) { return _mm_set1_epi32(v); }
  static whole ascending_from(int m) {
    return _mm_add_epi32(_mm_set1_epi32(m), _mm_setr_epi32(0, 1, 2, 3));
  }
  static real to_real(whole w) { return _mm256_cvtepi32_pd(w); }
  // butterfly_index(m + lane, s) for m a multiple of 4: the four lower elements lie in one block
  // from the third stage on, and two and two, or one and one, in the first two
  static real lower_indices(int m, int s) {
    const real offsets = s == 0   ? _mm256_setr_pd(0.0, 2.0, 4.0, 6.0)
                         : s == 1 ? _mm256_setr_pd(0.0, 1.0, 4.0, 5.0)
                                  : _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
    return _mm256_add_pd(_mm256_set1_pd(static_cast<double>(butterfly_index(m, s))), offsets);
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

  // Each root is one 256-bit row (cos_hi, cos_lo, sin_hi, sin_lo); four rows transposed give a
  // register of each part.
  static void gather_roots(const root_of_unity* roots, whole index, real& cos_hi, real& cos_lo,
                           real& sin_hi, real& sin_lo) {
    const real r0 = _mm256_loadu_pd(&roots[_mm_cvtsi128_si32(index)].cos_hi);
    const real r1 = _mm256_loadu_pd(&roots[_mm_extract_epi32(index, 1)].cos_hi);
    const real r2 = _mm256_loadu_pd(&roots[_mm_extract_epi32(index, 2)].cos_hi);
    const real r3 = _mm256_loadu_pd(&roots[_mm_extract_epi32(index, 3)].cos_hi);
    const real even01 = _mm256_unpacklo_pd(r0, r1);  // c_hi0 c_hi1 s_hi0 s_hi1
    const real odd01 = _mm256_unpackhi_pd(r0, r1);   // c_lo0 c_lo1 s_lo0 s_lo1
    const real even23 = _mm256_unpacklo_pd(r2, r3);
    const real odd23 = _mm256_unpackhi_pd(r2, r3);
    cos_hi = _mm256_permute2f128_pd(even01, even23, 0x20);
    sin_hi = _mm256_permute2f128_pd(even01, even23, 0x31);
    cos_lo = _mm256_permute2f128_pd(odd01, odd23, 0x20);
    sin_lo = _mm256_permute2f128_pd(odd01, odd23, 0x31);
  }

  static real sign_bits() { return _mm256_set1_pd(-0.0); }
  static mask not_equal(real a, real b) { return _mm256_cmp_pd(a, b, _CMP_NEQ_UQ); }

  static void store_twiddles(complex_value* out, real cos_theta, real sin_theta) {
    const real minus_sin = _mm256_xor_pd(sin_theta, sign_bits());
    const real low = _mm256_unpacklo_pd(cos_theta, minus_sin);   // lanes 0 and 2
    const real high = _mm256_unpackhi_pd(cos_theta, minus_sin);  // lanes 1 and 3
    _mm256_storeu_pd(&out[0].re, _mm256_permute2f128_pd(low, high, 0x20));
    _mm256_storeu_pd(&out[2].re, _mm256_permute2f128_pd(low, high, 0x31));
  }
  static unsigned lanes_set(mask m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
};

}  // namespace

}  // namespace spectral::detail

#include "twiddle_kernel.h"

namespace spectral::detail {

void compute_roots_avx2_fma(int shift, root_of_unity* roots) {
  compute_roots<scalar_fma_lanes>(shift, roots);
}

void stage_twiddles_avx2_fma(const root_of_unity* roots, int table_shift, int s, int m_begin,
                             int m_end, complex_value* out, fallback_counts& calls) {
  twiddles_of_stage<avx2_lanes>(roots, table_shift, s, m_begin, m_end, out, calls);
}

void stage_twiddles_on_roots_avx2_fma(const double* in_order, int period, int s, int m_begin,
                                      int m_end, complex_value* out, fallback_counts& calls) {
  twiddles_of_stage_on_roots<avx2_lanes>(in_order, period, s, m_begin, m_end, out, calls);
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
