#include <cstddef>

#include "bit_reversal.h"
#include "huge_pages.h"
#include "plan_layout.h"
#include "preconditions.h"
#include "spectral/spectral.h"
#include "transform_stages.h"
#include "two_real.h"

namespace spectral {

namespace {

// The conjugate of the product of the two separated spectra at k, which is what the inverse
// transform needs first; conjugation is exact, so folding it in here changes no bit.
complex_value conj_product(complex_value zk, complex_value partner) {
  const detail::spectrum_pair ab = detail::separate_spectra(zk, partner);
  return complex_conj(complex_mul(ab.first, ab.second));
}

// Replaces the packed spectrum z of n points by the conjugated product of its two separated
// spectra. k and n - k read each other, so both are computed before either is written.
void multiply_packed_spectra(complex_value* z, int n) {
  z[0] = conj_product(z[0], z[0]);
  for (int k = 1; k < n - k; ++k) {
    const complex_value low = conj_product(z[k], z[n - k]);
    const complex_value high = conj_product(z[n - k], z[k]);
    z[k] = low;
    z[n - k] = high;
  }
  if (n >= 2) z[n / 2] = conj_product(z[n / 2], z[n / 2]);
}

}  // namespace

std::vector<complex_value> fft_two_real(const double* a, const double* b, int count,
                                        complex_value* b_spectrum) {
  detail::require_transform_size("fft_two_real", count);
  std::vector<complex_value> z(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) z[k] = {a[k], b[k]};
  const std::vector<complex_value> spectrum = fft(z.data(), count);
  std::vector<complex_value> a_spectrum(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    const detail::spectrum_pair ab =
        detail::separate_spectra(spectrum[k], spectrum[k == 0 ? 0 : count - k]);
    a_spectrum[k] = ab.first;
    b_spectrum[k] = ab.second;
  }
  return a_spectrum;
}

namespace {

int full_length(int x_count, int h_count) {
  return static_cast<int>(
      detail::require_convolution_counts("fft_convolve", x_count, h_count, max_transform_size));
}

}  // namespace

std::vector<double> fft_convolve(const double* x, int x_count, const double* h, int h_count) {
  return fft_convolve(make_fft_plan(full_length(x_count, h_count)), x, x_count, h, h_count);
}

std::vector<double> fft_convolve(const fft_plan& plan, const double* x, int x_count,
                                 const double* h, int h_count) {
  detail::require_plan_size("fft_convolve", plan, next_pow2(full_length(x_count, h_count)));
  const int n = plan.size();

  // x travels in the real part and h in the imaginary part of one transform, put straight into
  // the bit-reversed order the transform starts from.
  std::vector<complex_value> z;
  z.reserve(static_cast<std::size_t>(n));
  detail::advise_huge_pages(z.data(), z.capacity() * sizeof(complex_value));
  z.resize(static_cast<std::size_t>(n));
  const auto input = [&](unsigned k) {
    const int i = static_cast<int>(k);
    return complex_value{i < x_count ? x[i] : 0.0, i < h_count ? h[i] : 0.0};
  };
  detail::for_each_reversal_pair(detail::plan_access::stages(plan), [&](unsigned i, unsigned j) {
    z[i] = input(j);
    z[j] = input(i);
  });
  detail::run_stages(plan, z.data());
  multiply_packed_spectra(z.data(), n);
  fft_in_place(plan, z.data());

  // The inverse transform's last conjugation leaves the real parts alone; only its 1/n remains.
  const double scale = 1.0 / n;
  std::vector<double> result(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) result[k] = z[k].re * scale;
  return result;
}

}  // namespace spectral
