#include <cstddef>
#include <memory>

#include "common/large_allocator.h"
#include "common/preconditions.h"
#include "common/work_team.h"
#include "radix2/bit_reversal.h"
#include "radix2/plan_layout.h"
#include "radix2/transform_stages.h"
#include "radix2/two_real.h"
#include "spectral/memory.h"
#include "spectral/radix2.h"

namespace spectral {

namespace {

// Elements of a team's task in the passes that go once over the arrays.
constexpr std::size_t element_grain = std::size_t{1} << 15;

// The conjugate of the product of the two separated spectra at k, which is what the inverse
// transform needs first; conjugation is exact, so folding it in here changes no bit.
complex_value conj_product(complex_value zk, complex_value partner) {
  const detail::spectrum_pair ab = detail::separate_spectra(zk, partner);
  return complex_conj(complex_mul(ab.first, ab.second));
}

// Replaces the packed spectrum z of n points by the conjugated product of its two separated
// spectra. k and n - k read each other, so both are computed before either is written; each
// pair {k, n - k} is read and written by itself, so the pairs are shared out in ranges of k.
void multiply_packed_spectra(complex_value* z, int n, detail::work_team& team) {
  team.for_ranges(static_cast<std::size_t>(n / 2 + 1), element_grain,
                  [&](std::size_t begin, std::size_t end) {
                    for (int k = static_cast<int>(begin); k < static_cast<int>(end); ++k) {
                      if (k == 0 || k == n - k) {
                        z[k] = conj_product(z[k], z[k]);
                        continue;
                      }
                      const complex_value low = conj_product(z[k], z[n - k]);
                      const complex_value high = conj_product(z[n - k], z[k]);
                      z[k] = low;
                      z[n - k] = high;
                    }
                  });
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

// Up to this length a transform is over within a few hundred microseconds, less than the
// threads of a team take to start.
constexpr int small_transform = 1 << 14;

int full_length(int x_count, int h_count) {
  return static_cast<int>(
      detail::require_convolution_counts("fft_convolve", x_count, h_count, max_transform_size));
}

}  // namespace

std::vector<double> fft_convolve(const double* x, int x_count, const double* h, int h_count) {
  return fft_convolve(make_fft_plan(full_length(x_count, h_count)), x, x_count, h, h_count);
}

std::vector<double> fft_convolve(const fft_plan& plan, const double* x, int x_count,
                                 const double* h, int h_count, thread_use threads) {
  detail::require_plan_size("fft_convolve", plan, next_pow2(full_length(x_count, h_count)));
  const int n = plan.size();
  detail::call_team call(threads, n > small_transform);
  detail::work_team& team = call.get();

  // x travels in the real part and h in the imaginary part of one transform, put straight into
  // the bit-reversed order the transform starts from. Every element is written there first, so
  // the array is not cleared beforehand; its pages are touched first by the team's threads.
  std::vector<complex_value, detail::large_allocator<complex_value>> z_owner(
      static_cast<std::size_t>(n));
  complex_value* z = z_owner.data();
  const auto input = [&](unsigned k) {
    const int i = static_cast<int>(k);
    return complex_value{i < x_count ? x[i] : 0.0, i < h_count ? h[i] : 0.0};
  };
  const int bits = detail::plan_access::stages(plan);
  team.for_ranges(static_cast<std::size_t>(detail::reversal_tiles(bits)),
                  detail::reversal_tile_grain, [&](std::size_t begin, std::size_t end) {
                    detail::for_each_reversal_pair(bits, static_cast<unsigned>(begin),
                                                   static_cast<unsigned>(end),
                                                   [&](unsigned i, unsigned j) {
                                                     z[i] = input(j);
                                                     z[j] = input(i);
                                                   });
                  });
  detail::run_stages(plan, z, team);
  multiply_packed_spectra(z, n, team);
  detail::bit_reverse_permute(z, n, team);
  detail::run_stages(plan, z, team);

  // The inverse transform's last conjugation leaves the real parts alone; only its 1/n remains.
  const double scale = 1.0 / n;
  // The result, as the caller owns it, is a plain vector: the most its memory can take is the
  // advice on its whole huge pages before it is cleared.
  std::vector<double> result;
  result.reserve(static_cast<std::size_t>(n));
  advise_huge_pages(result.data(), result.capacity() * sizeof(double));
  result.resize(static_cast<std::size_t>(n));
  team.for_ranges(static_cast<std::size_t>(n), element_grain,
                  [&](std::size_t begin, std::size_t end) {
                    for (std::size_t k = begin; k < end; ++k) result[k] = z[k].re * scale;
                  });
  return result;
}

}  // namespace spectral
