#include <cmath>
#include <cstddef>

#include "exact_twiddles.h"

namespace spectral::detail {

namespace {

// An unevaluated sum hi + lo, |lo| <= ulp(hi) / 2: about 106 bits.
struct double_double {
  double hi;
  double lo;
};

// a * b - fl(a * b), exactly: by one fused multiply-add where the processor has it, else by
// Dekker's splitting of each factor into halves whose products are exact.
double product_error(double a, double b, double p) {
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

double_double normalised(double hi, double lo) {
  const double sum = hi + lo;
  return {sum, lo - (sum - hi)};
}

double_double add(double_double a, double_double b) {
  const double hi = a.hi + b.hi;
  const double b_part = hi - a.hi;
  const double error = (a.hi - (hi - b_part)) + (b.hi - b_part);
  return normalised(hi, error + (a.lo + b.lo));
}

double_double negated(double_double a) { return {-a.hi, -a.lo}; }

double_double multiply(double_double a, double_double b) {
  const double p = a.hi * b.hi;
  return normalised(p, product_error(a.hi, b.hi, p) + (a.hi * b.lo + a.lo * b.hi));
}

// a / d for a whole number d small enough to be exact in a double.
double_double divide(double_double a, double d) {
  const double q = a.hi / d;
  const double remainder = (a.hi - q * d) - product_error(q, d, q * d);
  return normalised(q, (remainder + a.lo) / d);
}

struct dd_root {
  double_double cos;
  double_double sin;
};

// Rotation by both angles: the terms of each part have the same sign or one of them is far
// smaller for the angles below pi/4 multiplied here, so the sums lose no accuracy.
dd_root rotate(const dd_root& a, const dd_root& b) {
  return {add(multiply(a.cos, b.cos), negated(multiply(a.sin, b.sin))),
          add(multiply(a.cos, b.sin), multiply(a.sin, b.cos))};
}

// cos and sin of the small angle phi by their series, to 2^-104: phi^16 / 16! < 2^-190.
dd_root root_of_small_angle(double_double phi) {
  const double_double phi_squared = multiply(phi, phi);
  double_double cos_term{1.0, 0.0};
  double_double sin_term = phi;
  dd_root sum{cos_term, sin_term};
  for (int n = 1; n <= 7; ++n) {
    cos_term = negated(divide(multiply(cos_term, phi_squared), (2.0 * n - 1.0) * (2.0 * n)));
    sin_term = negated(divide(multiply(sin_term, phi_squared), (2.0 * n) * (2.0 * n + 1.0)));
    sum.cos = add(sum.cos, cos_term);
    sum.sin = add(sum.sin, sin_term);
  }
  return sum;
}

constexpr int fine_steps = 1 << 7;    // roots 2 pi i / 2^16, i < 2^7
constexpr int coarse_steps = 1 << 6;  // roots 2 pi i / 2^9, i <= 2^6: up to pi/4

}  // namespace

// Root a = 2^7 c + f is the product of the coarse root c and the fine root f, each the product
// of the one before it and the first, which comes from the series. 2^7 products of the fine
// chain and 2^6 of the coarse one, each within about 2^-104, leave every root within 2^-95. Every
// plan computes each root it keeps the same way, so a root has the same bits in every plan.
twiddle_roots make_twiddle_roots(int log2_size) {
  twiddle_roots table;
  table.shift = log2_size >= 16 ? 0 : 16 - log2_size;
  const int spacing = 1 << table.shift;

  const double_double smallest_angle{two_pi / 65536.0, two_pi_tail_hi / 65536.0};
  const dd_root first = root_of_small_angle(smallest_angle);
  dd_root fine[fine_steps + 1];
  fine[0] = {{1.0, 0.0}, {0.0, 0.0}};
  for (int i = 1; i <= fine_steps; ++i) fine[i] = rotate(fine[i - 1], first);
  dd_root coarse[coarse_steps + 1];
  coarse[0] = fine[0];
  coarse[1] = fine[fine_steps];
  for (int i = 2; i <= coarse_steps; ++i) coarse[i] = rotate(coarse[i - 1], coarse[1]);

  table.roots.reserve(static_cast<std::size_t>((1 << 13) / spacing + 1));
  for (int a = 0; a <= (1 << 13); a += spacing) {
    const int c = a / fine_steps;
    const int f = a % fine_steps;
    const dd_root root = f == 0 ? coarse[c] : rotate(coarse[c], fine[f]);
    table.roots.push_back({root.cos.hi, root.cos.lo, root.sin.hi, root.sin.lo});
  }
  return table;
}

}  // namespace spectral::detail
