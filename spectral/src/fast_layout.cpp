#include "fast_layout.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace spectral::detail {

namespace {

bool has_avx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// exp(-2*pi*i k / L) for k = 0 .. L/2 - 1. Where L is a multiple of 8 only the first eighth of a
// turn goes through cos and sin; the rest are those values swapped and negated, exactly.
void fill_join_table(fast_layout& layout) {
  const int size = layout.size;
  const int half = layout.half;
  layout.join_re.resize(static_cast<std::size_t>(half));
  layout.join_im.resize(static_cast<std::size_t>(half));
  const double step = 2.0 * std::numbers::pi / size;
  const bool octants = size % 8 == 0;
  const int quarter = size / 4;
  for (int k = 0; k < half; ++k) {
    double c, s;
    if (!octants) {
      c = std::cos(step * k);
      s = std::sin(step * k);
    } else {
      const int r = k < quarter ? k : k - quarter;  // below a quarter turn
      const bool upper = 2 * r > quarter;           // past an eighth: reflect about it
      const double angle = step * (upper ? quarter - r : r);
      const double a = std::cos(angle), b = std::sin(angle);
      c = upper ? b : a;
      s = upper ? a : b;
      if (k >= quarter) {  // a quarter turn on: (c, s) -> (-s, c)
        const double t = c;
        c = -s;
        s = t;
      }
    }
    layout.join_re[static_cast<std::size_t>(k)] = c;
    layout.join_im[static_cast<std::size_t>(k)] = -s;
  }
}

// exp(-2*pi*i e / M) from the table: the angle of index 2e of L, less half a turn where past it.
void root_of_half(const fast_layout& layout, long long e, double& re, double& im) {
  const long long index = (2 * e) % layout.size;
  const bool past = index >= layout.half;
  const std::size_t at = static_cast<std::size_t>(past ? index - layout.half : index);
  re = past ? -layout.join_re[at] : layout.join_re[at];
  im = past ? -layout.join_im[at] : layout.join_im[at];
}

void add_stages(fast_layout& layout) {
  int stride = 1;
  for (const int radix : pass_radices(layout.half)) {
    fast_stage stage;
    stage.radix = radix;
    stage.stride = stride;
    stage.count = layout.half / stride / radix;
    stage.twiddles = layout.twiddle_re.size();
    const std::size_t rows = static_cast<std::size_t>(radix - 1) * stage.count;
    layout.twiddle_re.resize(stage.twiddles + rows);
    layout.twiddle_im.resize(stage.twiddles + rows);
    // w_n^(t q) with n = radix * count = M / stride: the M-th root to the power t q stride.
    for (int t = 1; t < radix; ++t)
      for (int q = 0; q < stage.count; ++q) {
        const std::size_t at = stage.twiddles + static_cast<std::size_t>(t - 1) * stage.count + q;
        root_of_half(layout, static_cast<long long>(t) * q * stride, layout.twiddle_re[at],
                     layout.twiddle_im[at]);
      }
    layout.stages.push_back(stage);
    stride *= radix;
  }
}

}  // namespace

// A 4 or a 5 first where M has one, so that every later pass runs along at least four
// consecutive values; then the rest. Radix 4 for the powers of two: a pass of 8 holds more
// values and twiddles than the sixteen AVX2 registers, and measured slower than two of 4.
std::vector<int> pass_radices(int m) {
  int twos = 0, threes = 0, fives = 0;
  for (; m % 2 == 0; m /= 2) ++twos;
  for (; m % 3 == 0; m /= 3) ++threes;
  for (; m % 5 == 0; m /= 5) ++fives;
  std::vector<int> radices;
  int fours = twos / 2;
  if (fours > 0) {
    radices.push_back(4);
    --fours;
  } else if (fives > 0) {
    radices.push_back(5);
    --fives;
  }
  radices.insert(radices.end(), static_cast<std::size_t>(fives), 5);
  radices.insert(radices.end(), static_cast<std::size_t>(threes), 3);
  radices.insert(radices.end(), static_cast<std::size_t>(fours), 4);
  if (twos % 2 != 0) radices.push_back(2);
  return radices;
}

fast_layout make_fast_layout(int size) {
  fast_layout layout;
  layout.size = size;
  layout.half = size / 2;
  layout.wide = has_avx2();
  fill_join_table(layout);
  add_stages(layout);
  return layout;
}

}  // namespace spectral::detail
