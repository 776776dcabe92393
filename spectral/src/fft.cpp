#include <algorithm>
#include <bit>
#include <cstddef>

#include "plan_layout.h"
#include "spectral/spectral.h"

namespace spectral {

namespace {

// n butterflies between lo[j] and hi[j], the twiddle of the j-th at w[j * stride]. The product
// is formed once with the element as its first operand and serves both outputs, as the two
// uses of it would give the same value.
void butterfly_run(complex_value* lo, complex_value* hi, const complex_value* w, std::size_t stride,
                   int n) {
  for (int j = 0; j < n; ++j) {
    const complex_value t = complex_mul(hi[j], w[static_cast<std::size_t>(j) * stride]);
    const complex_value a = lo[j];
    lo[j] = complex_add(a, t);
    hi[j] = complex_sub(a, t);
  }
}

// Butterflies m_begin .. m_end - 1 of stage s, whole blocks of 2^s each; the twiddle of
// butterfly m is owned[m << shift].
void butterfly_blocks(complex_value* data, int s, int m_begin, int m_end,
                      const complex_value* owned, int shift) {
  const int half = 1 << s;
  const std::size_t stride = std::size_t{1} << shift;
  for (int m = m_begin; m < m_end; m += half) {
    complex_value* lo = data + detail::butterfly_index(m, s);
    butterfly_run(lo, lo + half, owned + static_cast<std::size_t>(m) * stride, stride, half);
  }
}

// One stage, its butterflies taken in regions that share an owner of their twiddles: the
// butterflies of the upper half of the array own theirs; those of the quarter below it use the
// next stage's at twice the index, and so on down to the first block, which uses the last
// stage's.
void run_stage(const fft_plan& plan, complex_value* data, int s) {
  const int size = plan.size;
  const int last = plan.stages - 1;
  const complex_value* twiddles = plan.twiddles.data();
  for (int k = 0; s + k < last; ++k) {
    const complex_value* owned =
        twiddles + detail::upper_twiddles_offset(plan, s + k) - static_cast<std::size_t>(size / 4);
    butterfly_blocks(data, s, size >> (k + 2), size >> (k + 1), owned, k);
  }
  butterfly_blocks(data, s, 0, 1 << s, twiddles, last - s);
}

bool is_transform_size(int count) {
  return count > 0 && count <= max_transform_size &&
         std::has_single_bit(static_cast<unsigned>(count));
}

}  // namespace

complex_value* fft_in_place(const fft_plan& plan, complex_value* values) {
  bit_reverse_permute(values, plan.size);
  for (int s = 0; s < plan.stages; ++s) run_stage(plan, values, s);
  return values;
}

std::vector<complex_value> fft(const fft_plan& plan, const complex_value* values, int count) {
  if (count < 0 || count > max_transform_size || plan.size != next_pow2(count)) return {};
  std::vector<complex_value> work(static_cast<std::size_t>(plan.size), complex_value{0.0, 0.0});
  std::copy(values, values + count, work.begin());
  fft_in_place(plan, work.data());
  return work;
}

std::vector<complex_value> fft(const complex_value* values, int count) {
  if (count < 0 || count > max_transform_size) return {};
  return fft(make_fft_plan(count), values, count);
}

complex_value* ifft(const fft_plan& plan, complex_value* values, int count) {
  if (!is_transform_size(count) || plan.size != count) return values;
  const double s = 1.0 / count;
  for (int k = 0; k < count; ++k) values[k] = complex_conj(values[k]);
  fft_in_place(plan, values);
  for (int k = 0; k < count; ++k) values[k] = complex_scale(complex_conj(values[k]), s);
  return values;
}

complex_value* ifft(complex_value* values, int count) {
  if (!is_transform_size(count)) return values;
  return ifft(make_fft_plan(count), values, count);
}

}  // namespace spectral
