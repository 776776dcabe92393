#include <bit>
#include <cstddef>

#include "exact_twiddles.h"
#include "plan_layout.h"
#include "spectral/spectral.h"

namespace spectral {

namespace {

// The angle of index 2i in the stage of span 2s is the angle of index i in the stage of span s
// to the bit (the step halves exactly and the product scales with it), so a butterfly in the
// lower half of the array shares its twiddle with a later stage. Only the last stage and the
// upper halves of the others bring new angles: the last stage's first, then each earlier
// stage's upper half, from the second last stage down to the first. Each angle is taken from
// the index of the butterfly's lower element in the whole array, not within its block: later
// blocks get angles whole turns larger, whose cosines and sines differ in the last bits, and
// those bits are part of the result.
void fill_twiddles(fft_plan& plan) {
  const int size = plan.size;
  const int last = plan.stages - 1;
  const detail::twiddle_method method = detail::best_twiddle_method(plan.stages);
  const detail::twiddle_roots roots = detail::make_twiddle_roots(method, plan.stages);
  plan.twiddles.resize(detail::twiddle_count(size, plan.stages));
  complex_value* out = plan.twiddles.data();
  detail::stage_twiddles(method, roots, last, 0, size / 2, out);
  out += size / 2;
  for (int s = last - 1; s >= 0; --s) {
    if (detail::has_stage_tables(size)) {
      // the lower half's twiddles, copied from the stage after this one
      const complex_value* next = plan.twiddles.data() + detail::stage_table_offset(plan, s + 1);
      for (int m = 0; m < size / 4; ++m) out[m] = next[2 * m];
      out += size / 4;
    }
    detail::stage_twiddles(method, roots, s, size / 4, size / 2, out);
    out += size / 4;
  }
}

}  // namespace

fft_plan make_fft_plan(int count) {
  fft_plan plan;
  plan.size = next_pow2(count);
  if (plan.size == 0) plan.size = 1;
  plan.stages = std::countr_zero(static_cast<unsigned>(plan.size));
  if (plan.stages == 0) return plan;
  plan.twiddles.reserve(detail::twiddle_count(plan.size, plan.stages));
  advise_huge_pages(plan.twiddles.data(), plan.twiddles.capacity() * sizeof(complex_value));
  fill_twiddles(plan);
  return plan;
}

}  // namespace spectral
