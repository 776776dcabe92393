// spectral: the complex value and its operations, and the sizes every part of the library shares.
// The conventions of the whole library are stated once, in spectral/spectral.h.
#ifndef SPECTRAL_BASICS_H
#define SPECTRAL_BASICS_H

namespace spectral {

struct complex_value {
  double re;
  double im;
};

constexpr complex_value complex_add(complex_value a, complex_value b) {
  return {a.re + b.re, a.im + b.im};
}
constexpr complex_value complex_sub(complex_value a, complex_value b) {
  return {a.re - b.re, a.im - b.im};
}
constexpr complex_value complex_mul(complex_value a, complex_value b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
constexpr complex_value complex_conj(complex_value a) { return {a.re, -a.im}; }
constexpr complex_value complex_scale(complex_value a, double s) { return {a.re * s, a.im * s}; }

// The largest transform length: 2^30 points.
inline constexpr int max_transform_size = 1 << 30;

// The smallest power of two not below n, for 1 <= n <= 2^30; 1 for n <= 0; 0 for n > 2^30,
// where no power of two fits in an int.
int next_pow2(int n);

}  // namespace spectral

#endif
