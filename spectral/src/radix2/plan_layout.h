// Where each stage finds its twiddles in an fft_plan.
#ifndef SPECTRAL_PLAN_LAYOUT_H
#define SPECTRAL_PLAN_LAYOUT_H

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "common/large_allocator.h"
#include "spectral/radix2.h"

namespace spectral::detail {

// Butterfly m of stage s (m = 0 .. size/2 - 1, in ascending order of the lower element) has its
// lower element at this absolute index.
constexpr int butterfly_index(int m, int s) {
  const int half = 1 << s;
  return ((m >> s) << (s + 1)) | (m & (half - 1));
}

// Plans up to these sizes hold every stage's twiddles in full, in butterfly order (at most
// 8 MiB compact, 36 MiB in sequence): the transform then reads them in sequence, the last
// stage's table first, then each earlier stage's, last to first; an angle that several stages
// share is held once in each. Larger plans hold each distinct angle once: the last stage's
// size/2, then, for each earlier stage, last to first, only the size/4 of its butterflies in the
// upper half of the array, as every other butterfly's angle equals one of these to the bit.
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

// What a plan holds.
struct plan_state {
  int size = 1;
  int stages = 0;  // log2(size)
  plan_form form = plan_form::compact;
  bool avx2 = false;  // runs the kernels' AVX2 forms
  const complex_value* twiddles = nullptr;
  std::size_t twiddle_count = 0;
  std::shared_ptr<const void> storage;  // what holds the twiddles: the plan's own or an image's
};

// The library's own view of a plan: what make_fft_plan fills in and the transforms read.
struct plan_access {
  static fft_plan empty(int size, int stages, plan_form form, bool avx2) {
    auto state = std::make_unique<plan_state>();
    state->size = size;
    state->stages = stages;
    state->form = form;
    state->avx2 = avx2;
    return fft_plan(std::move(state));
  }
  // A plan moved from is the plan of size 1.
  static const plan_state& of(const fft_plan& plan) {
    static const plan_state plan_of_one;
    return plan.state_ ? *plan.state_ : plan_of_one;
  }
  // Room for count twiddles, not cleared: the caller writes every one. From a megabyte on, on
  // huge pages (large_allocator).
  static complex_value* allocate_twiddles(fft_plan& plan, std::size_t count) {
    using room_type = std::vector<complex_value, large_allocator<complex_value>>;
    auto room = std::make_shared<room_type>(count);
    complex_value* first = room->data();
    adopt_twiddles(plan, first, count, std::move(room));
    return first;
  }
  // Twiddles held by storage, which the plan keeps alive.
  static void adopt_twiddles(fft_plan& plan, const complex_value* first, std::size_t count,
                             std::shared_ptr<const void> storage) {
    plan.state_->twiddles = first;
    plan.state_->twiddle_count = count;
    plan.state_->storage = std::move(storage);
  }
  static int stages(const fft_plan& plan) { return of(plan).stages; }
  static bool avx2(const fft_plan& plan) { return of(plan).avx2; }  // the kernels' forms to run
  static const complex_value* twiddles(const fft_plan& plan) { return of(plan).twiddles; }
  static std::size_t twiddle_count(const fft_plan& plan) { return of(plan).twiddle_count; }
};

inline bool has_stage_tables(const fft_plan& plan) {
  return makes_stage_tables(plan.size(), plan.form());
}

// Offset of stage s's table in a plan with stage tables.
inline std::size_t stage_table_offset(const fft_plan& plan, int s) {
  return static_cast<std::size_t>(plan_access::stages(plan) - 1 - s) *
         static_cast<std::size_t>(plan.size() / 2);
}

// Offset of the size/4 twiddles that stage s (not the last) owns, in a plan of distinct angles:
// those of butterflies m = size/4 .. size/2 - 1.
inline std::size_t upper_twiddles_offset(const fft_plan& plan, int s) {
  const std::size_t quarter = static_cast<std::size_t>(plan.size() / 4);
  return static_cast<std::size_t>(plan.size() / 2) +
         static_cast<std::size_t>(plan_access::stages(plan) - 2 - s) * quarter;
}

}  // namespace spectral::detail

#endif
