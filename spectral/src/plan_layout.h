// Where each stage finds its twiddles in an fft_plan.
#ifndef SPECTRAL_PLAN_LAYOUT_H
#define SPECTRAL_PLAN_LAYOUT_H

#include <bit>
#include <cstddef>

#include "spectral/spectral.h"

namespace spectral::detail {

// Butterfly m of stage s (m = 0 .. size/2 - 1, in ascending order of the lower element) has its
// lower element at this absolute index.
constexpr int butterfly_index(int m, int s) {
  const int half = 1 << s;
  return ((m >> s) << (s + 1)) | (m & (half - 1));
}

// Plans up to these sizes hold every stage's twiddles in full, in butterfly order (at most
// 8 MiB compact, 36 MiB in sequence): the transform then reads them in sequence. Larger plans
// hold each distinct angle once.
constexpr int largest_plan_with_stage_tables(plan_form form) {
  return form == plan_form::in_sequence ? 1 << 18 : 1 << 16;
}

constexpr std::size_t stage_tables_count(int size, int stages) {
  return static_cast<std::size_t>(size / 2) * static_cast<std::size_t>(stages);
}

constexpr std::size_t distinct_angles_count(int size, int stages) {
  if (stages == 0) return 0;
  return static_cast<std::size_t>(size / 2) +
         static_cast<std::size_t>(stages - 1) * static_cast<std::size_t>(size / 4);
}

constexpr bool makes_stage_tables(int size, plan_form form) {
  return size <= largest_plan_with_stage_tables(form);
}

constexpr std::size_t twiddle_count(int size, int stages, plan_form form = plan_form::compact) {
  return makes_stage_tables(size, form) ? stage_tables_count(size, stages)
                                        : distinct_angles_count(size, stages);
}

// A plan shows its form by its count of twiddles: with two stages or more the two counts
// differ, and with fewer the forms are the same.
inline bool has_stage_tables(const fft_plan& plan) {
  return plan.twiddles.size() == stage_tables_count(plan.size, plan.stages);
}

// A plan as make_fft_plan makes it, in either form: one that was changed afterwards could send
// the transform outside its arrays.
inline bool is_whole_plan(const fft_plan& plan) {
  return plan.size >= 1 && plan.size <= max_transform_size &&
         std::has_single_bit(static_cast<unsigned>(plan.size)) &&
         plan.stages == std::countr_zero(static_cast<unsigned>(plan.size)) &&
         (plan.twiddles.size() == twiddle_count(plan.size, plan.stages, plan_form::compact) ||
          plan.twiddles.size() == twiddle_count(plan.size, plan.stages, plan_form::in_sequence));
}

// Offset of stage s's table in a plan with stage tables.
inline std::size_t stage_table_offset(const fft_plan& plan, int s) {
  return static_cast<std::size_t>(plan.stages - 1 - s) * static_cast<std::size_t>(plan.size / 2);
}

// Offset of the size/4 twiddles that stage s (not the last) owns, in a plan of distinct angles:
// those of butterflies m = size/4 .. size/2 - 1.
inline std::size_t upper_twiddles_offset(const fft_plan& plan, int s) {
  const std::size_t quarter = static_cast<std::size_t>(plan.size / 4);
  return static_cast<std::size_t>(plan.size / 2) +
         static_cast<std::size_t>(plan.stages - 2 - s) * quarter;
}

}  // namespace spectral::detail

#endif
