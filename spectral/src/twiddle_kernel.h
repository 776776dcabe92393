// The accurate cosines and sines of the twiddle angles and the rounding test on them, written
// once for any kind of lanes: plain doubles (one angle at a time) or vectors of them.
//
// Each source file that includes this one does so after every other header, and a file for a
// vector instruction set inside the region that compiles every function for that set. Everything
// here has internal linkage, so each such file keeps its own copy and no copy built for one
// instruction set can stand in for another at link time.
//
// A lane type L provides the types real (a double or a vector of doubles), whole (as many 32-bit
// integers) and mask (a comparison's result), its width, and the operations used below. Sums,
// differences and products of reals are the IEEE operations, one rounding each; the one fused
// multiply-add, L::product_error, gives the exact error of a product.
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

// What one stage's angles share. The angle of butterfly m is j * 2^-k * two_pi with k = s + 1
// and j its lower element's index; within the stage, j mod 2^k = m mod 2^s.
struct stage_constants {
  int s;
  int m_shift;      // j mod 2^k as a multiple of 2^-30 of a turn: shifted left by 29 - s
  int root_shift;   // a turn's 2^-30 to the index of the table of roots: 14 + the table's shift
  double scale;     // 2^-k
  double step;      // two_pi / 2^k, as the plain form computes it
};

inline stage_constants constants_of_stage(int s, const twiddle_roots& roots) {
  const double span = static_cast<double>(2 << s);
  return {s, 29 - s, 14 + roots.shift, 1.0 / span, two_pi / span};
}

// Whether the double nearest the exact value y may not be hi, given hi + lo within 2^-66 |hi| of
// y and hi = fl(hi + lo). hi is sure where lo, enlarged by this factor, still rounds away when
// added to hi: then y lies further than 1/32 of a spacing of doubles, plus 2^-13 spacing for the
// error of hi + lo, from the midpoint on the side of lo. The addition itself takes the narrower
// spacing below a power of two where lo points that way. Only those values go to the C library.
constexpr double unsure_factor = 1.0 / (15.0 / 16.0 - 1.0 / 4096.0);

template <class L>
typename L::mask rounding_unsure(typename L::real hi, typename L::real lo) {
  return L::not_equal(hi + lo * L::constant(unsure_factor), hi);
}

template <class L>
struct twiddle_lanes {
  typename L::real cos_theta;
  typename L::real sin_theta;
  typename L::mask cos_unsure;
  typename L::mask sin_unsure;
};

// cos and sin of theta for butterflies m .. m + width - 1 of one stage, each with the mask of
// lanes where the value must come from the C library instead.
//
// With p = fl(j two_pi) = j two_pi - e (e exact through one fused multiply-add) and 2 pi =
// two_pi + tail, theta = p 2^-k = 2 pi j / 2^k - eta, eta = (j tail + e) 2^-k, |eta| < 2^-21.
// Modulo whole turns 2 pi j / 2^k is 2 pi M / 2^30 with M = (j mod 2^k) 2^(30 - k) < 2^29, in
// [0, pi). Measured from the nearest multiple c of pi/2, theta = c + psi or c - psi with
// psi = 2 pi |M - c| / 2^30 -+ eta in [-eta, pi/4 + eta]; and psi = alpha + x, alpha = 2 pi a /
// 2^16 from the table of roots and |x| <= 2 pi / 2^16 + eta < 2^-13.3, whose cosine and sine
// need three terms of their series. The tail must be carried far past 53 bits: near multiples of
// pi the sine is eta alone, and e and j tail cancel in it to about 2^-55 of their size.
template <class L>
twiddle_lanes<L> accurate_twiddles(const root_of_unity* roots, const stage_constants& stage,
                                   typename L::whole m) {
  using R = typename L::real;
  using W = typename L::whole;
  const W r = L::bit_and(m, (1 << stage.s) - 1);
  const W j = L::bit_or(L::shift_left(L::shift_right(m, stage.s), stage.s + 1), r);

  const R j_real = L::to_real(j);
  const R p = j_real * L::constant(two_pi);
  const R e = L::product_error(j_real, L::constant(two_pi), p);
  const R u = j_real * L::constant(two_pi_tail_hi);
  const R u_error = L::product_error(j_real, L::constant(two_pi_tail_hi), u);
  const unevaluated_sum<L> eta_lead = two_sum<L>(e, u);
  const R scale = L::constant(stage.scale);
  const R eta_hi = eta_lead.hi * scale;
  const R eta_lo = (eta_lead.lo + (u_error + j_real * L::constant(two_pi_tail_lo))) * scale;

  const W turn_part = L::shift_left(r, stage.m_shift);
  const W centre_index = L::shift_right(L::add(turn_part, L::whole_constant(1 << 27)), 28);
  const W offset = L::sub(turn_part, L::shift_left(centre_index, 28));
  const W from_centre = L::abs(offset);
  const typename L::mask reflected = L::negative(offset);
  const typename L::mask swapped = L::low_bit_set(centre_index);
  const typename L::mask cos_negated = L::low_bit_set(L::shift_right(turn_part, 28));

  R c_hi, c_lo, s_hi, s_lo;
  L::gather_roots(roots, L::shift_right(from_centre, stage.root_shift), c_hi, c_lo, s_hi, s_lo);

  // x = 2 pi b / 2^30 - eta, or + eta where reflected
  const R b = L::to_real(L::bit_and(from_centre, L::whole_constant((1 << 14) - 1)));
  const R bc = b * L::constant(two_pi_over_2_30);
  const R bc_error = L::product_error(b, L::constant(two_pi_over_2_30), bc);
  const R bc_tail = b * L::constant(two_pi_tail_over_2_30);
  const R signed_eta_hi = L::negate_unless(reflected, eta_hi);
  const R signed_eta_lo = L::negate_unless(reflected, eta_lo);
  const unevaluated_sum<L> x_lead = two_sum<L>(bc, signed_eta_hi);
  const unevaluated_sum<L> x =
      fast_two_sum<L>(x_lead.hi, x_lead.lo + ((bc_error + bc_tail) + signed_eta_lo));

  // cos x = 1 + q_hi + q_lo and sin x = x.hi + sin_lo, to about 2^-81 of each
  const R z = x.hi * x.hi;
  const R z_error = L::product_error(x.hi, x.hi, z) + (x.hi + x.hi) * x.lo;
  const R q_hi = z * L::constant(-0.5);
  const R q_lo = z_error * L::constant(-0.5) + (z * z) * L::constant(1.0 / 24.0);
  const R sin_ratio = z * (L::constant(-1.0 / 6.0) + z * L::constant(1.0 / 120.0));
  const R sin_lo = x.lo + x.hi * sin_ratio;

  // sin psi = S + S (cos x - 1) + C sin x and cos psi = C + C (cos x - 1) - S sin x. The terms
  // after the first two are below 2^-27 of the result, so one rounding each leaves them within
  // 2^-80 of it; where S is 0 the sine is C sin x = sin x alone, its lead product exact.
  const R c_x = c_hi * x.hi;
  const R c_x_error = L::product_error(c_hi, x.hi, c_x);
  const R sin_tail = ((c_x_error + c_hi * sin_lo) + c_lo * x.hi) +
                     (s_hi * q_hi + (s_hi * q_lo + s_lo));
  const unevaluated_sum<L> sin_lead = two_sum<L>(s_hi, c_x);
  const unevaluated_sum<L> sin_psi = fast_two_sum<L>(sin_lead.hi, sin_lead.lo + sin_tail);

  const R s_x = s_hi * x.hi;
  const R s_x_error = L::product_error(s_hi, x.hi, s_x);
  const R cos_tail = (c_hi * q_hi + (c_hi * q_lo + c_lo)) -
                     ((s_x_error + s_hi * sin_lo) + s_lo * x.hi);
  const unevaluated_sum<L> cos_lead = fast_two_sum<L>(c_hi, -s_x);
  const unevaluated_sum<L> cos_psi = fast_two_sum<L>(cos_lead.hi, cos_lead.lo + cos_tail);

  // theta = c -+ psi: the cosine and sine trade places at c = pi/2, the cosine's sign turns from
  // there on
  unevaluated_sum<L> cos_theta = {L::select(swapped, sin_psi.hi, cos_psi.hi),
                                  L::select(swapped, sin_psi.lo, cos_psi.lo)};
  const unevaluated_sum<L> sin_theta = {L::select(swapped, cos_psi.hi, sin_psi.hi),
                                        L::select(swapped, cos_psi.lo, sin_psi.lo)};
  cos_theta.hi = L::negate_where(cos_negated, cos_theta.hi);
  cos_theta.lo = L::negate_where(cos_negated, cos_theta.lo);
  return {cos_theta.hi, sin_theta.hi, rounding_unsure<L>(cos_theta.hi, cos_theta.lo),
          rounding_unsure<L>(sin_theta.hi, sin_theta.lo)};
}

// Butterflies m_begin .. m_end - 1 of stage s (a multiple of L::width apart), their twiddles
// into out; the lanes the rounding test leaves open are taken from the C library, with the angle
// computed as the plain form computes it.
template <class L>
void twiddles_of_stage(const twiddle_roots& table, int s, int m_begin, int m_end,
                       complex_value* out, fallback_counts* counts) {
  const stage_constants stage = constants_of_stage(s, table);
  const root_of_unity* roots = table.roots.data();
  std::size_t cos_calls = 0;
  std::size_t sin_calls = 0;
  for (int m = m_begin; m < m_end; m += L::width, out += L::width) {
    const twiddle_lanes<L> lanes = accurate_twiddles<L>(roots, stage, L::ascending_from(m));
    L::store_twiddles(out, lanes.cos_theta, lanes.sin_theta);
    const unsigned cos_open = L::lanes_set(lanes.cos_unsure);
    const unsigned sin_open = L::lanes_set(lanes.sin_unsure);
    if ((cos_open | sin_open) == 0) continue;
    for (int lane = 0; lane < L::width; ++lane) {
      const double theta = static_cast<double>(butterfly_index(m + lane, s)) * stage.step;
      if ((cos_open >> lane) & 1u) {
        out[lane].re = std::cos(theta);
        ++cos_calls;
      }
      if ((sin_open >> lane) & 1u) {
        out[lane].im = -std::sin(theta);
        ++sin_calls;
      }
    }
  }
  if (counts != nullptr) {
    counts->cosines += cos_calls;
    counts->sines += sin_calls;
  }
}

}  // namespace
}  // namespace spectral::detail

#endif
