#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <utility>
#include <vector>

#include "exact_twiddles.h"
#include "huge_pages.h"
#include "plan_layout.h"
#include "preconditions.h"
#include "processor.h"
#include "spectral/spectral.h"

namespace spectral {

namespace {

// Appends the twiddles of butterflies m_begin .. m_end - 1 of stage s. They are computed into a
// small buffer and copied, so that the plan's memory is written once, not cleared first.
void append_stage_twiddles(std::vector<complex_value>& twiddles, detail::twiddle_method method,
                           const detail::twiddle_roots& roots, int s, int m_begin, int m_end) {
  const detail::stage_source source = detail::prepare_stage(method, roots, s, m_begin, m_end);
  std::array<complex_value, 1024> buffer;
  for (int m = m_begin; m < m_end; m += static_cast<int>(buffer.size())) {
    const int end = std::min(m_end, m + static_cast<int>(buffer.size()));
    detail::stage_twiddles(source, m, end, buffer.data());
    twiddles.insert(twiddles.end(), buffer.begin(), buffer.begin() + (end - m));
  }
}

// The angle of index 2i in the stage of span 2s is the angle of index i in the stage of span s
// to the bit (the step halves exactly and the product scales with it), so a butterfly in the
// lower half of the array shares its twiddle with a later stage. Only the last stage and the
// upper halves of the others bring new angles: the last stage's first, then each earlier
// stage's upper half, from the second last stage down to the first. Each angle is taken from
// the index of the butterfly's lower element in the whole array, not within its block: later
// blocks get angles whole turns larger, whose cosines and sines differ in the last bits, and
// those bits are part of the result.
void append_twiddles(fft_plan& plan, std::vector<complex_value>& twiddles) {
  const int size = plan.size();
  const int stages = detail::plan_access::stages(plan);
  const bool stage_tables = detail::has_stage_tables(plan);
  const detail::twiddle_method method = detail::best_twiddle_method(stages);
  const detail::twiddle_roots roots = detail::make_twiddle_roots(method, stages);
  append_stage_twiddles(twiddles, method, roots, stages - 1, 0, size / 2);
  for (int s = stages - 2; s >= 0; --s) {
    if (stage_tables) {
      // the lower half's twiddles, copied from the stage after this one
      const std::size_t next = detail::stage_table_offset(plan, s + 1);
      for (int m = 0; m < size / 4; ++m) twiddles.push_back(twiddles[next + 2 * m]);
    }
    append_stage_twiddles(twiddles, method, roots, s, size / 4, size / 2);
  }
}

}  // namespace

namespace {

int plan_size(const char* routine, int count) {
  detail::require_count(routine, count);
  return next_pow2(count);
}

}  // namespace

fft_plan::fft_plan(fft_plan&& other) noexcept
    : size_(std::exchange(other.size_, 1)),
      stages_(std::exchange(other.stages_, 0)),
      form_(other.form_),
      avx2_(other.avx2_),
      twiddles_(std::move(other.twiddles_)) {
  other.twiddles_.clear();
}

fft_plan& fft_plan::operator=(fft_plan&& other) noexcept {
  if (this != &other) {
    size_ = std::exchange(other.size_, 1);
    stages_ = std::exchange(other.stages_, 0);
    form_ = other.form_;
    avx2_ = other.avx2_;
    twiddles_ = std::move(other.twiddles_);
    other.twiddles_.clear();
  }
  return *this;
}

fft_plan make_fft_plan(int count, plan_form form) {
  const int size = plan_size("make_fft_plan", count);
  const int stages = std::countr_zero(static_cast<unsigned>(size));
  fft_plan plan = detail::plan_access::empty(size, stages, form, detail::runs_avx2());
  if (stages == 0) return plan;
  std::vector<complex_value>& twiddles = detail::plan_access::twiddles_to_fill(plan);
  twiddles.reserve(detail::twiddle_count(size, stages, form));
  detail::advise_huge_pages(twiddles.data(), twiddles.capacity() * sizeof(complex_value));
  append_twiddles(plan, twiddles);
  return plan;
}

std::size_t plan_twiddle_count(int count, plan_form form) {
  const int size = plan_size("plan_twiddle_count", count);
  return detail::twiddle_count(size, std::countr_zero(static_cast<unsigned>(size)), form);
}

}  // namespace spectral
