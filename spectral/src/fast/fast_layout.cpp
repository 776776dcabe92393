#include "fast/fast_layout.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "common/processor.h"

namespace spectral::detail {

namespace {

// cos and sin of 2*pi*k/size for k = 0 .. last, from a small table: the roots of k = j * span
// and of k = j < span, each from the C library's long double cos and sin, and their product in
// long double rounded once to double, within about half a unit in the last place plus 2^-62.
// Some 2 * sqrt(last) calls to cos and sin instead of last (a tenth of a 10 s conversion).
struct root_table {
  static constexpr int span = 128;
  std::vector<long double> coarse_cos, coarse_sin, fine_cos, fine_sin;

  root_table(int size, int last) {
    const long double step = 2.0L * std::numbers::pi_v<long double> / size;
    for (int j = 0; j < span; ++j) {
      fine_cos.push_back(std::cos(step * j));
      fine_sin.push_back(std::sin(step * j));
    }
    for (int j = 0; j <= last / span; ++j) {
      coarse_cos.push_back(std::cos(step * (static_cast<long double>(j) * span)));
      coarse_sin.push_back(std::sin(step * (static_cast<long double>(j) * span)));
    }
  }
  void root(int k, double& c, double& s) const {
    const auto j = static_cast<std::size_t>(k / span), f = static_cast<std::size_t>(k % span);
    c = static_cast<double>(coarse_cos[j] * fine_cos[f] - coarse_sin[j] * fine_sin[f]);
    s = static_cast<double>(coarse_sin[j] * fine_cos[f] + coarse_cos[j] * fine_sin[f]);
  }
};

// exp(-2*pi*i k / L) for k = 0 .. L/2 - 1. Where L is a multiple of 8 only the first eighth of a
// turn comes from the table; the rest are those values swapped and negated, exactly.
void fill_join_table(fast_layout& layout) {
  const int size = layout.size;
  const int half = layout.half;
  const bool octants = size % 8 == 0;
  const int quarter = size / 4;
  const root_table roots(size, octants ? size / 8 : half);
  for (int k = 0; k < half; ++k) {
    double c, s;
    if (!octants) {
      roots.root(k, c, s);
    } else {
      const int r = k < quarter ? k : k - quarter;  // below a quarter turn
      const bool upper = 2 * r > quarter;           // past an eighth: reflect about it
      double a, b;
      roots.root(upper ? quarter - r : r, a, b);
      c = upper ? b : a;
      s = upper ? a : b;
      if (k >= quarter) {  // a quarter turn on: (c, s) -> (-s, c)
        const double t = c;
        c = -s;
        s = t;
      }
    }
    layout.join_re()[k] = c;
    layout.join_im()[k] = -s;
  }
}

// exp(-2*pi*i e / M) from the table: the angle of index 2e of L, less half a turn where past it.
void root_of_half(const fast_layout& layout, long long e, double& re, double& im) {
  const long long index = (2 * e) % layout.size;
  const bool past = index >= layout.half;
  const std::size_t at = static_cast<std::size_t>(past ? index - layout.half : index);
  re = past ? -layout.join_re()[at] : layout.join_re()[at];
  im = past ? -layout.join_im()[at] : layout.join_im()[at];
}

// The passes and where each one's twiddles go; returns how many twiddles they take in all.
std::size_t plan_stages(fast_layout& layout) {
  std::size_t twiddles = 0;
  int stride = 1;
  for (const int radix : pass_radices(layout.half)) {
    fast_stage stage;
    stage.radix = radix;
    stage.stride = stride;
    stage.count = layout.half / stride / radix;
    stage.twiddles = twiddles;
    twiddles += static_cast<std::size_t>(radix - 1) * stage.count;
    layout.stages.push_back(stage);
    stride *= radix;
  }
  return twiddles;
}

// w_n^(t q) with n = radix * count = M / stride: the M-th root to the power t q stride.
void fill_stage_twiddles(fast_layout& layout) {
  for (const fast_stage& stage : layout.stages)
    for (int t = 1; t < stage.radix; ++t)
      for (int q = 0; q < stage.count; ++q) {
        const std::size_t at = stage.twiddles + static_cast<std::size_t>(t - 1) * stage.count + q;
        root_of_half(layout, static_cast<long long>(t) * q * stage.stride, layout.twiddle_re()[at],
                     layout.twiddle_im()[at]);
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
  layout.avx2 = runs_avx2();
  layout.twiddle_count = plan_stages(layout);
  layout.tables.resize(2 * static_cast<std::size_t>(layout.half) + 2 * layout.twiddle_count);
  fill_join_table(layout);
  fill_stage_twiddles(layout);
  return layout;
}

}  // namespace spectral::detail
