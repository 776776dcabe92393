/*
 * Computes a linear convolution through a radix-2 transform. fft_convolve pads both inputs, gets
 * their spectra from one fft through fft_two_real, multiplies them and returns through ifft, which
 * runs the forward fft on conjugates. The order of the floating-point operations is part of the
 * result: a rearrangement equal in algebra can change the last bits.
 */
#include "reference.h"

#include <cmath>

namespace reference {

using spectral::complex_add;
using spectral::complex_conj;
using spectral::complex_mul;
using spectral::complex_scale;
using spectral::complex_sub;

int next_pow2(int n) {
  int r = 1;
  int b = n;
  for (;;) {
    b >>= 1;
    // Halving n alone would stop at the power of two not above it; r < n adds the last doubling,
    // so 5 goes 2, 4, 8.
    if (b != 0 || r < n) {
      r *= 2;
    } else {
      return r;
    }
  }
}

// Digits are stored lowest first and read back as highest first: index 6 of size 8 is stored as 0,
// 1, 1 and gives 3. index must fit in w binary digits.
int bit_reverse(int index, int size) {
  int w = 0;
  int p = 1;
  while (w < 20 && p < size) {
    p *= 2;
    ++w;
  }
  std::vector<int> digits(static_cast<std::size_t>(w), 0);
  int taken = 0;
  while (index != 0) {
    digits[taken++] = index % 2;
    index /= 2;
  }
  int result = 0;
  for (int d = 0; d < w; ++d) result = 2 * result + digits[d];
  return result;
}

void bit_reverse_permute(complex_value* values, int size) {
  std::vector<unsigned char> flag(static_cast<std::size_t>(size), 0);
  for (int i = 0; i < size; ++i) {
    const int p = reference::bit_reverse(i, size);
    // Each pair is met twice, as 1 and 4 are for size 8; the flag keeps the second meeting from
    // swapping back.
    if (p != i && flag[i] == 0) {
      const complex_value t = values[i];
      values[i] = values[p];
      values[p] = t;
    }
    flag[p] = 1;
  }
}

std::vector<complex_value> fft(const complex_value* values, int count) {
  const int length = reference::next_pow2(count);
  const int stages = static_cast<int>(std::log10(static_cast<double>(length)) / std::log10(2.0));
  std::vector<complex_value> work(static_cast<std::size_t>(length), complex_value{0.0, 0.0});
  for (int k = 0; k < count; ++k) work[k] = values[k];
  reference::bit_reverse_permute(work.data(), length);
  const double two_pi = 8.0 * std::atan(1.0);
  std::vector<unsigned char> flag(static_cast<std::size_t>(length));
  for (int s = 0; s < stages; ++s) {
    const int half = static_cast<int>(std::pow(2.0, s));
    const int span = 2 * half;
    const double step = two_pi / span;
    for (auto& f : flag) f = 0;
    for (int i = 0; i < length; ++i) {
      if (flag[i] != 0) continue;
      // i is the absolute index, not the place in its block: with span 4, i = 4 gives 2*pi rather
      // than 0, the same twiddle but for rounding.
      const double theta = i * step;
      const complex_value wn{std::cos(theta), -std::sin(theta)};
      const complex_value c = complex_add(work[i], complex_mul(work[i + half], wn));
      // This still needs the old work[i], so the sum waits in c.
      work[i + half] = complex_sub(work[i], complex_mul(work[i + half], wn));
      work[i] = c;
      flag[i + half] = 1;
    }
  }
  return work;
}

// count must be a power of two: fft would pad any other to a longer length, which 1 / count does
// not match.
complex_value* ifft(complex_value* values, int count) {
  const double s = 1.0 / count;
  std::vector<complex_value> tmp(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) tmp[k] = complex_conj(values[k]);
  const std::vector<complex_value> f = reference::fft(tmp.data(), count);
  for (int k = 0; k < count; ++k) values[k] = complex_scale(complex_conj(f[k]), s);
  return values;
}

std::vector<complex_value> fft_two_real(const double* a, const double* b, int count,
                                        complex_value* b_spectrum) {
  std::vector<complex_value> z(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) z[k] = {a[k], b[k]};
  const std::vector<complex_value> spectrum = reference::fft(z.data(), count);
  const complex_value c1{0.0, -0.5};
  std::vector<complex_value> a_spectrum(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    // For k = 0, count - k would lie past the end, so that value is its own partner. With count 1,
    // a = 3 and b = 5, spectrum[0] is (3, 5), p is (3, -5), and the two results are 3 and 5.
    const complex_value partner = k >= 1 ? spectrum[count - k] : spectrum[0];
    const complex_value p = complex_conj(partner);
    a_spectrum[k] = complex_scale(complex_add(spectrum[k], p), 0.5);
    b_spectrum[k] = complex_mul(c1, complex_sub(spectrum[k], p));
  }
  return a_spectrum;
}

std::vector<double> fft_convolve(const double* x, int x_count, const double* h, int h_count) {
  // Room for the full length keeps the circular product from wrapping round: counts 4 and 3 need 6
  // points and get 8.
  const int length = reference::next_pow2(x_count + h_count - 1);
  std::vector<double> xp(static_cast<std::size_t>(length), 0.0);
  std::vector<double> hp(static_cast<std::size_t>(length), 0.0);
  for (int k = 0; k < x_count; ++k) xp[k] = x[k];
  for (int k = 0; k < h_count; ++k) hp[k] = h[k];
  std::vector<complex_value> hs(static_cast<std::size_t>(length));
  const std::vector<complex_value> xs =
      reference::fft_two_real(xp.data(), hp.data(), length, hs.data());
  std::vector<complex_value> product(static_cast<std::size_t>(length));
  for (int k = 0; k < length; ++k) product[k] = complex_mul(xs[k], hs[k]);
  reference::ifft(product.data(), length);
  std::vector<double> r(static_cast<std::size_t>(length));
  for (int k = 0; k < length; ++k) r[k] = product[k].re;
  return r;
}

}  // namespace reference
