#include <algorithm>
#include <cstddef>
#include <limits>

#include "spectral/spectral.h"

namespace spectral {

namespace {

// The response is cut into partitions of at most this many samples, each convolved with blocks
// of the input through transforms four times its length rounded up to a power of two: long
// enough that most of each transform is new output, short enough to stay in the cache, with
// every stage's twiddles in sequence in the plan. A longer response costs more partitions.
constexpr int max_partition = 1 << 14;

struct block_layout {
  int partition;  // samples of h per partition
  int transform;  // points of each transform
  int block;      // samples of x per block: block + partition - 1 <= transform
};

block_layout choose_layout(int h_count) {
  const int partition = std::min(h_count, max_partition);
  const int transform = std::max(4 * next_pow2(partition), 1 << 12);
  return {partition, transform, transform - partition + 1};
}

// The spectrum of each partition of h, with the inverse transform's 1/n folded in.
std::vector<std::vector<complex_value>> partition_spectra(const fft_plan& plan, const double* h,
                                                          int h_count, int partition) {
  const double scale = 1.0 / plan.size;
  std::vector<std::vector<complex_value>> spectra;
  for (int start = 0; start < h_count; start += partition) {
    std::vector<complex_value> spectrum(static_cast<std::size_t>(plan.size), complex_value{0, 0});
    const int length = std::min(partition, h_count - start);
    for (int n = 0; n < length; ++n) spectrum[n].re = h[start + n] * scale;
    fft_in_place(plan, spectrum.data());
    spectra.push_back(std::move(spectrum));
  }
  return spectra;
}

struct block_span {
  std::size_t start;
  int length;  // 0 for the missing partner of a block without a pair
};

block_span span_of_block(const block_layout& layout, int x_count, int index) {
  if (index < 0) return {0, 0};
  const std::size_t start = static_cast<std::size_t>(index) * layout.block;
  return {start, static_cast<int>(std::min<std::size_t>(layout.block, x_count - start))};
}

// Moves two blocks of the input into one complex sequence, low in the real part and high in the
// imaginary part, and clears their places for the output.
void take_blocks(double* values, block_span low, block_span high,
                 std::vector<complex_value>& packed) {
  std::fill(packed.begin(), packed.end(), complex_value{0.0, 0.0});
  for (int n = 0; n < low.length; ++n) packed[n].re = values[low.start + n];
  for (int n = 0; n < high.length; ++n) packed[n].im = values[high.start + n];
  std::fill(values + low.start, values + low.start + low.length, 0.0);
  std::fill(values + high.start, values + high.start + high.length, 0.0);
}

// ifft(Z * H) by way of conj(fft(conj(Z * H))), H already carrying the 1/n; the result's real
// part is the convolution of the block in Z's real part, its imaginary part that of the block
// in Z's imaginary part.
void convolve_packed(const fft_plan& plan, const complex_value* packed,
                     const std::vector<complex_value>& h_spectrum, complex_value* out) {
  for (int k = 0; k < plan.size; ++k) out[k] = complex_conj(complex_mul(packed[k], h_spectrum[k]));
  fft_in_place(plan, out);
}

void add_block_output(double* values, std::size_t total, std::size_t start, int count,
                      const complex_value* out, bool imaginary) {
  const std::size_t end = std::min(total, start + static_cast<std::size_t>(count));
  for (std::size_t n = start; n < end; ++n) {
    const complex_value v = out[n - start];
    values[n] += imaginary ? -v.im : v.re;
  }
}

}  // namespace

double* fft_convolve_in_place(double* values, int x_count, const double* h, int h_count) {
  if (x_count < 1 || h_count < 1) return values;
  const long long full = static_cast<long long>(x_count) + h_count - 1;
  if (full > std::numeric_limits<int>::max()) return values;
  const std::size_t total = static_cast<std::size_t>(full);
  std::fill(values + x_count, values + total, 0.0);

  const block_layout layout = choose_layout(h_count);
  const fft_plan plan = make_fft_plan(layout.transform);
  const auto spectra = partition_spectra(plan, h, h_count, layout.partition);
  std::vector<complex_value> packed(static_cast<std::size_t>(layout.transform));
  // with one partition the product can take the packed spectrum's place
  std::vector<complex_value> out(spectra.size() > 1 ? packed.size() : 0);
  complex_value* result = spectra.size() > 1 ? out.data() : packed.data();

  // Blocks are taken from the last down, two at a time in one transform. A block's output
  // reaches only positions at or above its own start, whose input has been taken already, so
  // the output can grow over the input in place.
  const int blocks =
      static_cast<int>((x_count + static_cast<long long>(layout.block) - 1) / layout.block);
  for (int b = blocks - 1; b >= 0; b -= 2) {
    const block_span low = span_of_block(layout, x_count, b - 1);
    const block_span high = span_of_block(layout, x_count, b);
    take_blocks(values, low, high, packed);
    fft_in_place(plan, packed.data());
    for (std::size_t q = 0; q < spectra.size(); ++q) {
      convolve_packed(plan, packed.data(), spectra[q], result);
      const std::size_t offset = q * static_cast<std::size_t>(layout.partition);
      const int partition_length = static_cast<int>(
          std::min<long long>(layout.partition, h_count - static_cast<long long>(offset)));
      add_block_output(values, total, low.start + offset, low.length + partition_length - 1, result,
                       false);
      add_block_output(values, total, high.start + offset, high.length + partition_length - 1,
                       result, true);
    }
  }
  return values;
}

}  // namespace spectral
