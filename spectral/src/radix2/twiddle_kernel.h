// The accurate cosines and sines of the twiddle angles, the rounding test on them and the table
// of roots they start from, written once for any kind of lanes: plain doubles (one angle at a
// time) or vectors of them.
//
// Each source file that includes this one does so after every other header, and a file for a
// vector instruction set inside the region that compiles every function for that set. Everything
// here has internal linkage, so each such file keeps its own copy and no copy built for one
// instruction set can stand in for another at link time. Nothing here uses the standard
// library's templates, whose instances are shared between files.
//
// A lane type L provides the types real (a double or a vector of doubles), whole (as many 32-bit
// integers) and mask (a comparison's result), its width, and the operations used below. Sums,
// differences and products of reals are the IEEE operations, one rounding each.
// L::product_error gives the exact error of a product (by a fused multiply-add or by Dekker's
// splitting). L::multiply_add(a, b, c) is a * b + c with one rounding or two: it only evaluates
// the accurate value whose rounding is tested, never a value of the transform itself.
#ifndef SPECTRAL_TWIDDLE_KERNEL_H
#define SPECTRAL_TWIDDLE_KERNEL_H

namespace spectral::detail {
namespace {

// hi + lo in each lane.
template <class L>
struct unevaluated_sum {
  typename L::real hi;
  typename L::real lo;
};

// hi + lo = a + b exactly, hi = fl(a + b) (Knuth).
template <class L>
unevaluated_sum<L> two_sum(typename L::real a, typename L::real b) {
  const typename L::real hi = a + b;
  const typename L::real b_part = hi - a;
  return {hi, (a - (hi - b_part)) + (b - b_part)};
}

// The same where |a| >= |b| or a = 0 (Dekker).
template <class L>
unevaluated_sum<L> fast_two_sum(typename L::real a, typename L::real b) {
  const typename L::real hi = a + b;
  return {hi, b - (hi - a)};
}

// ---------------------------------------------------------------------------------------------
// The table of roots, in double-double arithmetic on one value at a time (L::real is a double
// for the lanes used here). Only exact error terms and separately rounded operations, in a fixed
// order: every instruction set computes the same bits.

template <class L>
unevaluated_sum<L> dd_normalised(double hi, double lo) {
  return fast_two_sum<L>(hi, lo);
}

template <class L>
unevaluated_sum<L> dd_add(unevaluated_sum<L> a, unevaluated_sum<L> b) {
  const unevaluated_sum<L> lead = two_sum<L>(a.hi, b.hi);
  return dd_normalised<L>(lead.hi, lead.lo + (a.lo + b.lo));
}

template <class L>
unevaluated_sum<L> dd_negated(unevaluated_sum<L> a) {
  return {-a.hi, -a.lo};
}

template <class L>
unevaluated_sum<L> dd_multiply(unevaluated_sum<L> a, unevaluated_sum<L> b) {
  const double p = a.hi * b.hi;
  return dd_normalised<L>(p, L::product_error(a.hi, b.hi, p) + (a.hi * b.lo + a.lo * b.hi));
}

// a / d for a whole number d small enough to be exact in a double.
template <class L>
unevaluated_sum<L> dd_divide(unevaluated_sum<L> a, double d) {
  const double q = a.hi / d;
  const double qd = q * d;
  const double remainder = (a.hi - qd) - L::product_error(q, d, qd);
  return dd_normalised<L>(q, (remainder + a.lo) / d);
}

template <class L>
struct dd_root {
  unevaluated_sum<L> cos;
  unevaluated_sum<L> sin;
};

// Rotation by both angles, for angles in [0, pi/4]: in each part the terms have the same sign or
// one is far smaller, so the sums lose nothing.
template <class L>
dd_root<L> dd_rotate(const dd_root<L>& a, const dd_root<L>& b) {
  return {dd_add<L>(dd_multiply<L>(a.cos, b.cos), dd_negated<L>(dd_multiply<L>(a.sin, b.sin))),
          dd_add<L>(dd_multiply<L>(a.cos, b.sin), dd_multiply<L>(a.sin, b.cos))};
}

// cos and sin of 2 pi i / 2^15 for a small i by their series: phi < 2^-6, and the first term
// left out, phi^16 / 16!, is below 2^-140.
template <class L>
dd_root<L> dd_root_of_small_angle(int i) {
  const unevaluated_sum<L> phi = {two_pi * i / 32768.0, two_pi_tail_hi * i / 32768.0};
  const unevaluated_sum<L> phi_squared = dd_multiply<L>(phi, phi);
  unevaluated_sum<L> cos_term{1.0, 0.0};
  unevaluated_sum<L> sin_term = phi;
  dd_root<L> sum{cos_term, sin_term};
  for (int n = 1; n <= 7; ++n) {
    cos_term = dd_negated<L>(
        dd_divide<L>(dd_multiply<L>(cos_term, phi_squared), (2.0 * n - 1.0) * (2.0 * n)));
    sin_term = dd_negated<L>(
        dd_divide<L>(dd_multiply<L>(sin_term, phi_squared), (2.0 * n) * (2.0 * n + 1.0)));
    sum.cos = dd_add<L>(sum.cos, cos_term);
    sum.sin = dd_add<L>(sum.sin, sin_term);
  }
  return sum;
}

template <class L>
root_of_unity stored(const dd_root<L>& root) {
  return {root.cos.hi, root.cos.lo, root.sin.hi, root.sin.lo};
}

// roots[i] = the root of angle 2 pi a / 2^15, a = i 2^shift, for a = 0 .. 2^14 (the half
// circle): the first eighth as products of a coarse and a fine root, the rest by the symmetries
// of the circle, which are exact. The fine roots 2 pi f / 2^15 (f < 64) and the coarse ones
// 2 pi 64 c / 2^15 (c <= 64) are each the product of the one before and the first, which comes
// from the series; with each product within about 2^-104, every root is within about 2^-96. Each
// root is computed the same way whatever the shift, so it has the same bits in every plan.
template <class L>
void compute_roots(int shift, root_of_unity* roots) {
  constexpr int eighth = 1 << 12;
  constexpr int steps = 64;
  dd_root<L> fine[steps];
  dd_root<L> coarse[steps + 1];
  fine[0] = {{1.0, 0.0}, {0.0, 0.0}};
  coarse[0] = fine[0];
  const dd_root<L> fine_step = dd_root_of_small_angle<L>(1);
  const dd_root<L> coarse_step = dd_root_of_small_angle<L>(steps);
  for (int i = 1; i < steps; ++i) fine[i] = dd_rotate<L>(fine[i - 1], fine_step);
  for (int i = 1; i <= steps; ++i) coarse[i] = dd_rotate<L>(coarse[i - 1], coarse_step);

  const int spacing = 1 << shift;
  for (int a = 0; a <= eighth; a += spacing) {
    const int c = a / steps;
    const int f = a % steps;
    roots[a >> shift] = stored<L>(f == 0 ? coarse[c] : dd_rotate<L>(coarse[c], fine[f]));
  }
  // pi/2 - alpha and pi - alpha
  for (int a = eighth + spacing; a <= 2 * eighth; a += spacing) {
    const root_of_unity& mirror = roots[(2 * eighth - a) >> shift];
    roots[a >> shift] = {mirror.sin_hi, mirror.sin_lo, mirror.cos_hi, mirror.cos_lo};
  }
  for (int a = 2 * eighth + spacing; a <= 4 * eighth; a += spacing) {
    const root_of_unity& mirror = roots[(4 * eighth - a) >> shift];
    roots[a >> shift] = {-mirror.cos_hi, -mirror.cos_lo, mirror.sin_hi, mirror.sin_lo};
  }
}

// ---------------------------------------------------------------------------------------------
// The twiddles.

// What one stage's angles share. The angle of butterfly m is j 2^-k two_pi with k = s + 1 and j
// its lower element's index; within the stage, r = j mod 2^k = m mod 2^s.
struct stage_constants {
  int s;
  int turn_shift;   // r in units of 2^-30 turn: shifted left by 29 - s
  int table_shift;  // the table holds every 2^table_shift-th root
  double scale;     // 2^-k
  double step;      // two_pi / 2^k, as the plain form computes it
};

inline stage_constants constants_of_stage(int s, int table_shift) {
  const double span = static_cast<double>(2 << s);
  return {s, 29 - s, table_shift, 1.0 / span, two_pi / span};
}

// Whether the value the C library gives for the exact value y may not be hi, given hi + lo
// within 2^-66 |hi| of y and hi = fl(hi + lo).
//
// The premise, measured: the C library's cos and sin return the double nearest the exact value
// wherever that value lies more than 1/48 of a spacing of doubles from a midpoint between two
// doubles. Its misses (values not correctly rounded) were all nearer a midpoint than that: the
// farthest met was 0.0154 of a spacing, over every distinct angle of every plan up to 2^24
// points, against MPFR's correctly rounded values (bench/check_twiddles.sh), with glibc 2.36 on
// x86-64. The versions so checked are listed in best_twiddle_method, which leaves every value to
// the C library on any other; the tests check each value against the C library in the same run.
//
// The margin: with u the spacing at hi, y lies within |lo| + 2^-66 |hi| <= |lo| + 2^-13 u of hi
// (|hi| < 2^53 u), so at least u/2 - |lo| - 2^-13 u from the midpoint on lo's side. That is more
// than u/48 where |lo| < (23/24 - 2^-12) u/2, that is where |lo| * unsure_factor < u/2: exactly
// where hi + lo * unsure_factor still rounds to hi. (Where lo points below a power of two the
// spacing on that side is u/2 and the addition takes it, so the test stays on the safe side.)
// Only the values that fail it, about one in 24, go to the C library.
constexpr double unsure_factor = 1.0 / (23.0 / 24.0 - 1.0 / 4096.0);

template <class L>
typename L::mask rounding_unsure(typename L::real hi, typename L::real lo) {
  return L::not_equal(L::multiply_add(lo, L::constant(unsure_factor), hi), hi);
}

template <class L>
struct root_lanes {
  typename L::real cos_hi;
  typename L::real cos_lo;
  typename L::real sin_hi;
  typename L::real sin_lo;
};

template <class L>
struct twiddle_lanes {
  typename L::real cos_theta;
  typename L::real sin_theta;
  typename L::mask cos_unsure;
  typename L::mask sin_unsure;
  typename L::real cos_lo;  // the accurate values are cos_theta + cos_lo and sin_theta + sin_lo
  typename L::real sin_lo;
};

// cos theta and sin theta from the root (C, S) of angle alpha and x = theta - alpha modulo whole
// turns, |x| < 2^-13.3, each within about 2^-78 of its size, with the masks of the lanes whose
// rounding is not sure.
//
// cos x = 1 + q and sin x = x (1 + rho) need three terms of their series each, and one each
// where |x| < 2^-20 (small_x): the next terms are then below 2^-88. Then
// sin theta = S + S q + C sin x and cos theta = C + C q - S sin x. All terms after the first two
// are below 2^-27 of the result, so one rounding each leaves them within 2^-80 of it; the second
// term is exact as a product and its error. The table holds S = 0 exactly at 0 and pi and C = 0
// at pi/2, where the result is the small term alone, computed to its own precision; elsewhere
// |C|, |S| >= sin(2 pi / 2^15) > 2 |x|, so neither sum cancels by more than half.
template <class L, bool small_x>
[[gnu::always_inline]] inline twiddle_lanes<L> rotated(const root_lanes<L>& root,
                                                       unevaluated_sum<L> x) {
  using R = typename L::real;
  const R z = x.hi * x.hi;
  const R q_hi = z * L::constant(-0.5);
  R q_lo = L::constant(0.0);
  R rho = z * L::constant(-1.0 / 6.0);
  if constexpr (!small_x) {
    const R z_error = L::multiply_add(x.hi + x.hi, x.lo, L::product_error(x.hi, x.hi, z));
    q_lo = L::multiply_add(z * z, L::constant(1.0 / 24.0), z_error * L::constant(-0.5));
    rho = z * L::multiply_add(z, L::constant(1.0 / 120.0), L::constant(-1.0 / 6.0));
  }
  const R sin_x_lo = L::multiply_add(x.hi, rho, x.lo);  // sin x = x.hi + sin_x_lo

  const R c_x = root.cos_hi * x.hi;
  R sin_tail = L::multiply_add(root.cos_hi, sin_x_lo, L::product_error(root.cos_hi, x.hi, c_x));
  sin_tail = L::multiply_add(root.cos_lo, x.hi, sin_tail);
  if constexpr (!small_x) sin_tail = L::multiply_add(root.sin_hi, q_lo, sin_tail);
  sin_tail = sin_tail + L::multiply_add(root.sin_hi, q_hi, root.sin_lo);
  const unevaluated_sum<L> sin_lead = fast_two_sum<L>(root.sin_hi, c_x);
  const unevaluated_sum<L> sin_theta = fast_two_sum<L>(sin_lead.hi, sin_lead.lo + sin_tail);

  const R s_x = root.sin_hi * x.hi;
  R s_x_tail = L::multiply_add(root.sin_hi, sin_x_lo, L::product_error(root.sin_hi, x.hi, s_x));
  s_x_tail = L::multiply_add(root.sin_lo, x.hi, s_x_tail);
  R cos_tail = root.cos_lo;
  if constexpr (!small_x) cos_tail = L::multiply_add(root.cos_hi, q_lo, cos_tail);
  cos_tail = L::multiply_add(root.cos_hi, q_hi, cos_tail) - s_x_tail;
  const unevaluated_sum<L> cos_lead = fast_two_sum<L>(root.cos_hi, -s_x);
  const unevaluated_sum<L> cos_theta = fast_two_sum<L>(cos_lead.hi, cos_lead.lo + cos_tail);

  return {cos_theta.hi,
          sin_theta.hi,
          rounding_unsure<L>(cos_theta.hi, cos_theta.lo),
          rounding_unsure<L>(sin_theta.hi, sin_theta.lo),
          cos_theta.lo,
          sin_theta.lo};
}

// eta 2^k = j 2pi - p for p = fl(j two_pi), as hi + lo to about 2^-100 of it: with
// e = j two_pi - p exact through one fused multiply-add and 2 pi = two_pi + tail,
// eta 2^k = e + j tail. The tail must be carried far past 53 bits: e and j tail cancel to about
// 2^-55 of their size, and near multiples of pi the sine of the angle is that difference alone.
// Here j < 2^30, so |eta 2^k| < 2^-20.
template <class L>
[[gnu::always_inline]] inline unevaluated_sum<L> angle_defect(typename L::real j) {
  using R = typename L::real;
  const R p = j * L::constant(two_pi);
  const R e = L::product_error(j, L::constant(two_pi), p);
  const R u = j * L::constant(two_pi_tail_hi);
  const R u_error = L::product_error(j, L::constant(two_pi_tail_hi), u);
  const unevaluated_sum<L> lead = two_sum<L>(e, u);
  return {lead.hi, lead.lo + L::multiply_add(j, L::constant(two_pi_tail_lo), u_error)};
}

// theta = p 2^-k = 2 pi j / 2^k - eta. Modulo whole turns 2 pi j / 2^k is 2 pi M / 2^30 with
// M = r 2^(30 - k) < 2^29: in [0, pi). The root nearest it, alpha = 2 pi a / 2^15 with
// a = round(M / 2^15), leaves x = 2 pi (M - a 2^15) / 2^30 - eta, |x| <= pi / 2^15 + |eta|.
template <class L>
[[gnu::always_inline]] inline twiddle_lanes<L> accurate_twiddles(const root_of_unity* roots,
                                                                 const stage_constants& stage,
                                                                 typename L::whole m) {
  using R = typename L::real;
  using W = typename L::whole;
  const W r = L::bit_and(m, L::whole_constant((1 << stage.s) - 1));
  const W j = L::bit_or(L::shift_left(L::shift_right(m, stage.s), stage.s + 1), r);
  const unevaluated_sum<L> eta = angle_defect<L>(L::to_real(j));

  const W turn = L::shift_left(r, stage.turn_shift);
  const W a = L::shift_right(L::add(turn, L::whole_constant(1 << 14)), 15);
  const R b = L::to_real(L::sub(turn, L::shift_left(a, 15)));
  root_lanes<L> root;
  L::gather_roots(roots, L::shift_right(a, stage.table_shift), root.cos_hi, root.cos_lo,
                  root.sin_hi, root.sin_lo);

  const R scale = L::constant(stage.scale);
  const R bc = b * L::constant(two_pi_over_2_30);
  const R bc_error = L::product_error(b, L::constant(two_pi_over_2_30), bc);
  const unevaluated_sum<L> x_lead = two_sum<L>(bc, -(eta.hi * scale));
  const R x_tail = L::multiply_add(b, L::constant(two_pi_tail_over_2_30), bc_error);
  return rotated<L, false>(
      root, fast_two_sum<L>(x_lead.hi, L::multiply_add(-eta.lo, scale, x_lead.lo) + x_tail));
}

// The same for a stage whose angles all lie on roots of the table (M a multiple of 2^15, so
// x = -eta, |x| < 2^-21), with the roots of r = 0 .. period - 1 laid out part by part, cos_hi
// first: in_order[part * period + r], r taken modulo 2^s: period is 2^s, or 8 for the first three
// stages with the roots repeated. m is a multiple of L::width, at most 8.
template <class L>
[[gnu::always_inline]] inline twiddle_lanes<L> accurate_twiddles_on_roots(
    const double* in_order, int period, const stage_constants& stage, typename L::real lane_offsets,
    int m) {
  const typename L::real j =
      L::constant(static_cast<double>(butterfly_index(m, stage.s))) + lane_offsets;
  const unevaluated_sum<L> eta = angle_defect<L>(j);
  const double* first = in_order + (m & (period - 1));
  const root_lanes<L> root = {L::load(first), L::load(first + period), L::load(first + 2 * period),
                              L::load(first + 3 * period)};
  const typename L::real minus_scale = L::constant(-stage.scale);
  return rotated<L, true>(root, fast_two_sum<L>(eta.hi * minus_scale, eta.lo * minus_scale));
}

// Replaces the twiddles of the lanes whose rounding is not sure by the C library's, with the
// angle computed as the plain form computes it. Seldom reached: out of line.
[[gnu::noinline]] inline void take_from_c_library(unsigned cos_open, unsigned sin_open, int s,
                                                  double step, int m, complex_value* out,
                                                  fallback_counts& calls) {
  for (unsigned open = cos_open; open != 0; open &= open - 1) {
    const int lane = std::countr_zero(open);
    out[lane].re = std::cos(static_cast<double>(butterfly_index(m + lane, s)) * step);
    ++calls.cosines;
  }
  for (unsigned open = sin_open; open != 0; open &= open - 1) {
    const int lane = std::countr_zero(open);
    out[lane].im = -std::sin(static_cast<double>(butterfly_index(m + lane, s)) * step);
    ++calls.sines;
  }
}

// Where a stage's angles start from: the table of roots, or the stage's roots in order.
template <class L>
struct from_table {
  const root_of_unity* roots;
  stage_constants stage;
  [[gnu::always_inline]] twiddle_lanes<L> operator()(int m) const {
    return accurate_twiddles<L>(roots, stage, L::ascending_from(m));
  }
};

template <class L>
struct from_roots_in_order {
  const double* in_order;
  int period;
  stage_constants stage;
  typename L::real lane_offsets;  // butterfly_index(m + lane, s) - butterfly_index(m, s)
  [[gnu::always_inline]] twiddle_lanes<L> operator()(int m) const {
    return accurate_twiddles_on_roots<L>(in_order, period, stage, lane_offsets, m);
  }
};

// Butterflies m_begin .. m_end - 1 of a stage, their twiddles into out, 16 at a time (m_end -
// m_begin a multiple of that). The test for values to take from the C library, which most groups
// of 16 need, is made once for them.
template <class L, class Source>
void twiddles_in_groups(const Source& source, int m_begin, int m_end, complex_value* out,
                        fallback_counts& calls) {
  constexpr int group = L::width;
  for (int m = m_begin; m < m_end; m += 16, out += 16) {
    unsigned cos_open = 0;
    unsigned sin_open = 0;
    for (int g = 0; g < 16; g += group) {
      const twiddle_lanes<L> lanes = source(m + g);
      L::store_twiddles(out + g, lanes.cos_theta, lanes.sin_theta);
      cos_open |= L::lanes_set(lanes.cos_unsure) << g;
      sin_open |= L::lanes_set(lanes.sin_unsure) << g;
    }
    if ((cos_open | sin_open) != 0)
      take_from_c_library(cos_open, sin_open, source.stage.s, source.stage.step, m, out, calls);
  }
}

// The twiddles of butterflies m_begin .. m_end - 1 of stage s (a multiple of 16 apart)
// into out, the roots from the table.
template <class L>
void twiddles_of_stage(const root_of_unity* roots, int table_shift, int s, int m_begin, int m_end,
                       complex_value* out, fallback_counts& calls) {
  const from_table<L> source{roots, constants_of_stage(s, table_shift)};
  twiddles_in_groups<L>(source, m_begin, m_end, out, calls);
}

// The same with the stage's roots laid out as accurate_twiddles_on_roots takes them.
template <class L>
void twiddles_of_stage_on_roots(const double* in_order, int period, int s, int m_begin, int m_end,
                                complex_value* out, fallback_counts& calls) {
  const from_roots_in_order<L> source{in_order, period, constants_of_stage(s, 0),
                                      L::lower_index_offsets(s)};
  twiddles_in_groups<L>(source, m_begin, m_end, out, calls);
}

// The accurate values themselves and the lanes left open, one angle at a time, for checks.
template <class L, class Source>
void accurate_values_in_order(const Source& source, int m_begin, int m_end, accurate_twiddle* out) {
  static_assert(L::width == 1);
  for (int m = m_begin; m < m_end; ++m, ++out) {
    const twiddle_lanes<L> lanes = source(m);
    *out = {lanes.cos_theta,
            lanes.cos_lo,
            lanes.sin_theta,
            lanes.sin_lo,
            L::lanes_set(lanes.cos_unsure) != 0,
            L::lanes_set(lanes.sin_unsure) != 0};
  }
}

}  // namespace
}  // namespace spectral::detail

#endif
