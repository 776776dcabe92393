#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>
#include <vector>

#include "common/preconditions.h"
#include "common/processor.h"
#include "common/work_team.h"
#include "radix2/exact_twiddles.h"
#include "radix2/plan_layout.h"
#include "spectral/radix2.h"

namespace spectral {

namespace {

// Twiddles a team's task computes at once (a multiple of 16, as stage_twiddles needs).
constexpr int twiddle_grain = 1 << 14;

// Where butterfly m of stage s keeps its twiddle: every butterfly with stage tables, only the
// last stage's and the upper halves of the others' (m >= size/4) in a plan of distinct angles.
std::size_t twiddle_position(const fft_plan& plan, int s, int m) {
  if (detail::has_stage_tables(plan))
    return detail::stage_table_offset(plan, s) + static_cast<std::size_t>(m);
  if (s == detail::plan_access::stages(plan) - 1) return static_cast<std::size_t>(m);
  return detail::upper_twiddles_offset(plan, s) + static_cast<std::size_t>(m - plan.size() / 4);
}

struct stage_range {
  int s;
  int m_begin;
  int m_end;
};

// The butterflies whose angles a plan computes: all of the last stage, and the upper half of
// each other. The angle of index 2i in the stage of span 2s is the angle of index i in the stage
// of span s to the bit (the step halves exactly and the product scales with it), so a butterfly
// in the lower half of the array shares its twiddle with a later stage. Each angle is taken from
// the index of the butterfly's lower element in the whole array, not within its block: later
// blocks get angles whole turns larger, whose cosines and sines differ in the last bits, and
// those bits are part of the result.
std::vector<stage_range> computed_ranges(int size, int stages) {
  std::vector<stage_range> ranges{{stages - 1, 0, size / 2}};
  for (int s = stages - 2; s >= 0; --s) ranges.push_back({s, size / 4, size / 2});
  return ranges;
}

void compute_twiddles(fft_plan& plan, complex_value* twiddles, detail::work_team& team) {
  const int size = plan.size();
  const int stages = detail::plan_access::stages(plan);
  const detail::twiddle_method method = detail::best_twiddle_method(stages);
  const detail::twiddle_roots roots = detail::make_twiddle_roots(method, stages);
  const std::vector<stage_range> ranges = computed_ranges(size, stages);
  std::vector<detail::stage_source> sources;
  for (const stage_range& r : ranges)
    sources.push_back(detail::prepare_stage(method, roots, r.s, r.m_begin, r.m_end));

  struct piece {
    std::size_t range;
    int m_begin;
    int m_end;
  };
  std::vector<piece> pieces;
  for (std::size_t r = 0; r < ranges.size(); ++r)
    for (int m = ranges[r].m_begin; m < ranges[r].m_end; m += twiddle_grain)
      pieces.push_back({r, m, std::min(ranges[r].m_end, m + twiddle_grain)});
  team.for_each(static_cast<int>(pieces.size()), [&](int i) {
    const piece& p = pieces[static_cast<std::size_t>(i)];
    detail::stage_twiddles(sources[p.range], p.m_begin, p.m_end,
                           twiddles + twiddle_position(plan, ranges[p.range].s, p.m_begin));
  });
}

// With stage tables each stage's lower half is copied from the stage after it, last to first.
void copy_lower_halves(const fft_plan& plan, complex_value* twiddles, detail::work_team& team) {
  const int quarter = plan.size() / 4;
  for (int s = detail::plan_access::stages(plan) - 2; s >= 0; --s) {
    complex_value* lower = twiddles + detail::stage_table_offset(plan, s);
    const complex_value* next = twiddles + detail::stage_table_offset(plan, s + 1);
    team.for_ranges(static_cast<std::size_t>(quarter), twiddle_grain,
                    [&](std::size_t begin, std::size_t end) {
                      for (std::size_t m = begin; m < end; ++m) lower[m] = next[2 * m];
                    });
  }
}

int plan_size(const char* routine, int count) {
  detail::require_count(routine, count);
  return next_pow2(count);
}

}  // namespace

fft_plan::fft_plan(std::unique_ptr<detail::plan_state> state) noexcept : state_(std::move(state)) {}
fft_plan::fft_plan(fft_plan&& other) noexcept = default;
fft_plan& fft_plan::operator=(fft_plan&& other) noexcept = default;
fft_plan::~fft_plan() = default;

int fft_plan::size() const noexcept { return detail::plan_access::of(*this).size; }
plan_form fft_plan::form() const noexcept { return detail::plan_access::of(*this).form; }

fft_plan make_fft_plan(int count, plan_form form, thread_use threads) {
  const int size = plan_size("make_fft_plan", count);
  const int stages = std::countr_zero(static_cast<unsigned>(size));
  fft_plan plan = detail::plan_access::empty(size, stages, form, detail::runs_avx2());
  if (stages == 0) return plan;
  const std::size_t total = detail::twiddle_count(size, stages, form);
  complex_value* twiddles = detail::plan_access::allocate_twiddles(plan, total);
  detail::call_team team(threads, total >= twiddle_grain);
  compute_twiddles(plan, twiddles, team.get());
  if (detail::has_stage_tables(plan)) copy_lower_halves(plan, twiddles, team.get());
  return plan;
}

std::size_t plan_twiddle_count(int count, plan_form form) {
  const int size = plan_size("plan_twiddle_count", count);
  return detail::twiddle_count(size, std::countr_zero(static_cast<unsigned>(size)), form);
}

}  // namespace spectral
