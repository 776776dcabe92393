#include <bit>
#include <cmath>

#include "plan_layout.h"
#include "spectral/spectral.h"

namespace spectral {

namespace {

// The twiddles of the butterflies whose lower elements are first .. first + count - 1, all in
// blocks of one stage with the given span, appended in that order. The angle is i * (2 pi / span)
// with i the index in the whole array, not within its block: later blocks get angles whole turns
// larger, whose cosines and sines differ in the last bits, and those bits are part of the result.
void append_twiddles(std::vector<complex_value>& twiddles, double two_pi, int span, int first,
                     int count) {
  const double step = two_pi / static_cast<double>(span);
  const int half = span / 2;
  for (int i = first; i < first + count; i += span) {
    for (int j = i; j < i + half; ++j) {
      const double theta = static_cast<double>(j) * step;
      twiddles.push_back({std::cos(theta), -std::sin(theta)});
    }
  }
}

}  // namespace

fft_plan make_fft_plan(int count) {
  fft_plan plan;
  plan.size = next_pow2(count);
  if (plan.size == 0) plan.size = 1;
  plan.stages = std::countr_zero(static_cast<unsigned>(plan.size));
  if (plan.stages == 0) return plan;

  const int size = plan.size;
  const double two_pi = 8.0 * std::atan(1.0);
  plan.twiddles.reserve(detail::twiddle_count(size, plan.stages));
  advise_huge_pages(plan.twiddles.data(), plan.twiddles.capacity() * sizeof(complex_value));

  // The angle of index 2i in the stage of span 2s is the angle of index i in the stage of span
  // s to the bit (the step halves exactly and the product scales with it), so a butterfly in the
  // lower half of the array shares its twiddle with a later stage. Only the last stage and the
  // upper halves of the others bring new angles: the last stage's first, then each earlier
  // stage's upper half, from the second last stage down to the first.
  append_twiddles(plan.twiddles, two_pi, size, 0, size);
  for (int s = plan.stages - 2; s >= 0; --s) {
    if (detail::has_stage_tables(size)) {
      // the lower half's twiddles, copied from the stage after this one
      const std::size_t next = detail::stage_table_offset(plan, s + 1);
      for (int m = 0; m < size / 4; ++m) plan.twiddles.push_back(plan.twiddles[next + 2 * m]);
    }
    append_twiddles(plan.twiddles, two_pi, 2 << s, size / 2, size / 2);
  }
  return plan;
}

}  // namespace spectral
