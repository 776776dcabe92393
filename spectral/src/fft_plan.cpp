#include <cmath>

#include "plan_layout.h"
#include "spectral/spectral.h"

namespace spectral {

namespace {

// The twiddle of the butterfly at absolute index i in a stage whose butterflies span `span`
// elements. The angle is i * (2 pi / span) with i the index in the whole array, not within its
// block: later blocks get angles whole turns larger, whose cosines and sines differ in the last
// bits, and those bits are part of the result.
complex_value stage_twiddle(double two_pi, int span, int i) {
  const double step = two_pi / static_cast<double>(span);
  const double theta = static_cast<double>(i) * step;
  return {std::cos(theta), -std::sin(theta)};
}

}  // namespace

fft_plan make_fft_plan(int count) {
  fft_plan plan;
  plan.size = next_pow2(count);
  if (plan.size == 0) plan.size = 1;
  plan.stages = std::countr_zero(static_cast<unsigned>(plan.size));
  if (plan.stages == 0) return plan;

  const int size = plan.size;
  const int last = plan.stages - 1;
  const double two_pi = 8.0 * std::atan(1.0);
  plan.twiddles.resize(detail::twiddle_count(size, plan.stages));

  // The angle of index 2i in the stage of span 2s is the angle of index i in the stage of span
  // s to the bit (the step halves exactly and the product scales with it), so a butterfly in the
  // lower half of the array shares its twiddle with a later stage. Only the last stage and the
  // upper halves of the others bring new angles.
  complex_value* last_stage = plan.twiddles.data();
  for (int m = 0; m < size / 2; ++m) last_stage[m] = stage_twiddle(two_pi, size, m);
  for (int s = 0; s < last; ++s) {
    complex_value* upper = plan.twiddles.data() + detail::upper_twiddles_offset(plan, s);
    const int half = 1 << s;
    for (int m = size / 4; m < size / 2; ++m)
      upper[m - size / 4] = stage_twiddle(two_pi, 2 * half, detail::butterfly_index(m, s));
  }
  return plan;
}

}  // namespace spectral
