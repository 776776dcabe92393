// The twiddles of one stage, the C library's cosines and sines to the bit, most of them computed
// without calling it.
//
// A twiddle angle is theta = fl(j * fl(two_pi / 2^k)) = fl(j * two_pi) * 2^-k, with two_pi the
// double nearest 2 pi, j the absolute index of the butterfly's lower element and 2^k the span of
// the stage. For almost every angle the C library returns the correctly rounded cosine and sine.
// So each value is computed to about 2^-78 relative, and where that value lies far enough from
// the midpoint between two doubles it is rounded to the nearer one; only the few close to a
// midpoint are left to the C library. What the result rests on, that the C library rounds
// correctly wherever the exact value lies more than 1/48 of a spacing from a midpoint, is written
// out beside its use (unsure_factor, twiddle_kernel.h); it is checked for every angle of every
// plan up to 2^20 points by the tests, to the bit against the C library in the same run, and up
// to 2^24 by bench/check_twiddles.sh.
#ifndef SPECTRAL_EXACT_TWIDDLES_H
#define SPECTRAL_EXACT_TWIDDLES_H

#include <cstddef>
#include <vector>

#include "spectral/radix2.h"

namespace spectral::detail {

// two_pi = fl(8 atan(1)), the double nearest 2 pi, and the rest of 2 pi beyond it to 2^-161.
inline constexpr double two_pi = 0x1.921fb54442d18p+2;
inline constexpr double two_pi_tail_hi = 0x1.1a62633145c07p-52;
inline constexpr double two_pi_tail_lo = -0x1.f1976b7ed8fbcp-108;
// 2^-30 of a turn, to 2^-137.
inline constexpr double two_pi_over_2_30 = 0x1.921fb54442d18p-28;
inline constexpr double two_pi_tail_over_2_30 = 0x1.1a62633145c07p-82;

// cos and sin of 2 pi a / 2^15, each as an unevaluated sum hi + lo to about 2^-96.
struct root_of_unity {
  double cos_hi;
  double cos_lo;
  double sin_hi;
  double sin_lo;
};

// How the twiddles of a plan are computed.
enum class twiddle_method {
  c_library,  // std::cos and std::sin for every angle
  portable,   // the accurate values one at a time, the C library near midpoints
  avx2_fma,   // the same four at a time with AVX2 and FMA
};

// The fastest method this build and this processor offer for a plan of 2^log2_size points: the
// C library alone where its rounding has not been checked (a C library other than the versions
// of glibc listed there, asked at run time; a plan above 2^24 points) and for plans too small
// for the table of roots to pay.
twiddle_method best_twiddle_method(int log2_size);

// The roots of unity a plan's angles start from: those of 2 pi a / 2^15 for a = 0, 2^shift,
// 2 * 2^shift, ... 2^14, the half circle. A plan of 2^n points needs every 2^(15 - n)-th of them
// (shift = 15 - n), or all of them from 2^15 points up. Each has the same bits in every plan and
// with every method.
struct twiddle_roots {
  int shift = 0;
  std::vector<root_of_unity> roots;
};

twiddle_roots make_twiddle_roots(twiddle_method method, int log2_size);

// How many values the methods other than c_library left to the C library.
struct fallback_counts {
  std::size_t cosines = 0;
  std::size_t sines = 0;
};

// What the twiddles of one stage's butterflies m_begin .. m_end - 1 start from, made once for
// the stage: where every angle lies on a root of the table and each root serves several angles,
// the stage's own roots in order (see twiddle_kernel.h).
struct stage_source {
  twiddle_method method = twiddle_method::c_library;
  int s = 0;
  const twiddle_roots* table = nullptr;
  int period = 0;  // the stage's roots in order, or 0 where they come from the table
  std::vector<double> roots_in_order;
};

stage_source prepare_stage(twiddle_method method, const twiddle_roots& table, int s, int m_begin,
                           int m_end);

// The twiddles (cos theta, -sin theta) of butterflies m_begin .. m_end - 1 of the stage, within
// those it was prepared for, in that order, into out: theta = j * (two_pi / 2^(s + 1)) with
// j = butterfly_index(m, s) and two_pi = 8 * atan(1). The same bits with every method. m_begin
// and m_end must be multiples of 16 for the methods other than c_library. counts, where given,
// is added to.
void stage_twiddles(const stage_source& source, int m_begin, int m_end, complex_value* out,
                    fallback_counts* counts = nullptr);

// For checks of the method: the accurate values hi + lo of the stage's butterflies m_begin ..
// m_end - 1 as the portable method computes them, and whether the rounding test sends each to
// the C library.
struct accurate_twiddle {
  double cos_hi;
  double cos_lo;
  double sin_hi;
  double sin_lo;
  bool cos_open;
  bool sin_open;
};

void accurate_twiddles_portable(const stage_source& source, int m_begin, int m_end,
                                accurate_twiddle* out);

// The parts of the methods, for stage_twiddles and make_twiddle_roots: the roots into
// roots[0 .. 2^(14 - shift)], and a stage's twiddles either from the table or, where every angle
// of the stage lies on a root, from that stage's roots laid out part by part (see
// twiddle_kernel.h). The AVX2 ones may only run where the processor has AVX2 and FMA.
void compute_roots_portable(int shift, root_of_unity* roots);
void compute_roots_avx2_fma(int shift, root_of_unity* roots);
void stage_twiddles_portable(const root_of_unity* roots, int table_shift, int s, int m_begin,
                             int m_end, complex_value* out, fallback_counts& calls);
void stage_twiddles_avx2_fma(const root_of_unity* roots, int table_shift, int s, int m_begin,
                             int m_end, complex_value* out, fallback_counts& calls);
void stage_twiddles_on_roots_portable(const double* in_order, int period, int s, int m_begin,
                                      int m_end, complex_value* out, fallback_counts& calls);
void stage_twiddles_on_roots_avx2_fma(const double* in_order, int period, int s, int m_begin,
                                      int m_end, complex_value* out, fallback_counts& calls);

}  // namespace spectral::detail

#endif
