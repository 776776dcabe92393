#include <vector>

#include "common/preconditions.h"
#include "common/work_team.h"
#include "fast/fast_layout.h"
#include "spectral/fast.h"

namespace spectral {

namespace {

// Time per point of each pass, relative, as measured on AVX2 at 2^14 to 2^20 points.
double pass_cost(int radix) {
  switch (radix) {
    case 2:
      return 1.0;
    case 3:
      return 1.45;
    case 4:
      return 1.25;
    default:
      return 1.9;
  }
}

double estimated_cost(int half) {
  double passes = 1.5;  // the joining pass
  for (const int radix : detail::pass_radices(half)) passes += pass_cost(radix);
  return passes * half;
}

}  // namespace

int fast_transform_size(int count) {
  detail::require_count_within("fast_transform_size", count, 1, max_transform_size);
  const long long least_half = count / 2 + count % 2;
  const long long pow2_half = next_pow2(static_cast<int>(least_half));
  long long best = pow2_half;
  double best_cost = estimated_cost(static_cast<int>(pow2_half));
  // Each 3^b 5^c below the power of two, doubled up to the least half it may be.
  for (long long odd3 = 1; odd3 < pow2_half; odd3 *= 3)
    for (long long odd = odd3; odd < pow2_half; odd *= 5) {
      long long half = odd;
      while (half < least_half) half *= 2;
      if (half >= pow2_half) continue;
      const double cost = estimated_cost(static_cast<int>(half));
      if (cost < best_cost || (cost == best_cost && half < best)) {
        best = half;
        best_cost = cost;
      }
    }
  return static_cast<int>(2 * best);
}

fast_real_transform::fast_real_transform(std::shared_ptr<const detail::fast_layout> layout)
    : layout_(std::move(layout)) {}

int fast_real_transform::size() const { return layout_->size; }

fast_real_transform make_fast_real_transform(int size) {
  detail::require_fast_size("make_fast_real_transform", size);
  return fast_real_transform(
      std::make_shared<const detail::fast_layout>(detail::make_fast_layout(size)));
}

namespace {

// Transforms of up to this many points stay on one thread. Measured with bench/fast_vs_fftw on
// a shared, loaded machine (15 cores, load 10 to 30): a convolution of 196,608 points took 1.1 to
// 1.5 times as long on teams of 4 and 8 as on one thread (each of its some 25 passes ends with a
// wait for the team's slowest thread), one of 983,040 points 0.8 times as long.
constexpr int shared_from = 1 << 18;

}  // namespace

void fast_real_transform::forward(const double* values, int count, double* re, double* im,
                                  thread_use threads) const {
  const detail::fast_layout& layout = *layout_;
  detail::require_count_within("fast_real_transform::forward", count, 0, layout.size);
  detail::call_team call(threads, layout.size > shared_from);
  const std::size_t half = static_cast<std::size_t>(layout.half);
  detail::fast_doubles buffers(4 * half);
  const detail::split_array data{buffers.data(), buffers.data() + half};
  detail::load_real_halves(values, count, data, 0, layout.half);
  const detail::split_array z = detail::run_fast_stages(
      layout, data, {buffers.data() + 2 * half, buffers.data() + 3 * half}, call.get());
  detail::join_real_halves(layout, z.re, z.im, re, im, call.get());
  for (std::size_t k = 0; k <= half; ++k) {
    re[k] *= 0.5;
    im[k] *= 0.5;
  }
}

void fast_real_transform::inverse(const double* re, const double* im, double* values,
                                  thread_use threads) const {
  const detail::fast_layout& layout = *layout_;
  detail::call_team call(threads, layout.size > shared_from);
  const std::size_t half = static_cast<std::size_t>(layout.half);
  detail::fast_doubles buffers(4 * half);
  std::vector<double> y_im(im, im + half + 1);
  y_im.front() = 0.0;
  y_im.back() = 0.0;
  const detail::split_array z{buffers.data(), buffers.data() + half};
  detail::split_real_halves(layout, re, y_im.data(), z.re, z.im, call.get());
  // The inverse complex transform is the forward one on the parts swapped.
  const detail::split_array out = detail::run_fast_stages(
      layout, {z.im, z.re}, {buffers.data() + 3 * half, buffers.data() + 2 * half}, call.get());
  const double scale = 1.0 / layout.size;
  for (std::size_t n = 0; n < half; ++n) {
    values[2 * n] = out.im[n] * scale;
    values[2 * n + 1] = out.re[n] * scale;
  }
}

}  // namespace spectral
