#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>

#include "common/preconditions.h"
#include "common/work_team.h"
#include "radix2/bit_reversal.h"
#include "radix2/butterfly_blocks.h"
#include "radix2/plan_layout.h"
#include "radix2/transform_stages.h"
#include "spectral/radix2.h"

namespace spectral {

namespace {

// Butterflies m0 .. m0 + n - 1 of stage s, the j-th with the twiddle w[j * stride]. Regions
// and cache blocks begin and end on block boundaries, so these are whole blocks.
void butterflies(bool avx2, complex_value* data, int s, int m0, int n, const complex_value* w,
                 std::size_t stride) {
  const int half = 1 << s;
  detail::butterfly_blocks(avx2, data + detail::butterfly_index(m0, s), half, n / half, w, stride);
}

// A block of this many elements goes through all its stages before the next block starts,
// while it stays in the processor's cache.
constexpr int cache_block = 1 << 13;

using detail::twiddle_run;

// A butterfly whose lower element i lies below the upper half of the array shares its angle
// with the butterfly of element 2i in the next stage, and so on until the upper half or the last
// stage is reached, where the plan holds it. So the butterflies of a stage fall into regions: those
// of the upper half read their twiddles in order, those of the quarter below read every second
// twiddle of the next stage, and so on down to the first block, which reads the last stage's.
// This gives the twiddles of stage s from butterfly m to the end of its region.
twiddle_run twiddles_from(const fft_plan& plan, int s, int m) {
  if (detail::has_stage_tables(plan))
    return {detail::plan_access::twiddles(plan) + detail::stage_table_offset(plan, s) + m, 1};
  const int quarter = plan.size() / 4;
  const int last = detail::plan_access::stages(plan) - 1;
  int k = 0;
  while (s + k < last && (m << k) < quarter) ++k;
  const std::size_t position = static_cast<std::size_t>(m) << k;
  const complex_value* twiddles = detail::plan_access::twiddles(plan);
  const complex_value* owner =
      s + k == last ? twiddles : twiddles + detail::upper_twiddles_offset(plan, s + k) - quarter;
  return {owner + position, std::size_t{1} << k};
}

// Where the region of butterfly m of stage s ends: the first block of the stage is one region,
// and above it each region ends at the next power of two. With stage tables a stage is one run.
int region_end(const fft_plan& plan, int s, int m) {
  if (detail::has_stage_tables(plan)) return plan.size() / 2;
  const int half = 1 << s;
  return m < half ? half : static_cast<int>(std::bit_floor(static_cast<unsigned>(m))) * 2;
}

// Butterflies m_begin .. m_end - 1 of stage s.
void run_butterflies(const fft_plan& plan, complex_value* data, int s, int m_begin, int m_end) {
  for (int m = m_begin; m < m_end;) {
    const int end = std::min(m_end, region_end(plan, s, m));
    const twiddle_run run = twiddles_from(plan, s, m);
    butterflies(detail::plan_access::avx2(plan), data, s, m, end - m, run.first, run.stride);
    m = end;
  }
}

// The last two stages of the n elements from base on, in one pass. Within each quarter of
// those elements the butterflies of either stage lie in one run of twiddles: a region's bounds
// are powers of two, and the only one inside [base / 2, base / 2 + n / 2) is n / 4, at base 0.
void run_last_two_stages(const fft_plan& plan, complex_value* data, int s, int base, int n) {
  const int quarter = n / 4;
  const int m = base / 2;
  const twiddle_run runs[4] = {twiddles_from(plan, s, m), twiddles_from(plan, s, m + quarter),
                               twiddles_from(plan, s + 1, m),
                               twiddles_from(plan, s + 1, m + quarter)};
  detail::butterfly_two_stages(detail::plan_access::avx2(plan), data + base, quarter, runs);
}

// Stages s and s + 1 of the n elements from base on in one pass, from stage tables.
void run_two_stage_tables(const fft_plan& plan, complex_value* data, int s, int base, int n) {
  const int quarter = 1 << s;
  const complex_value* tables = detail::plan_access::twiddles(plan);
  detail::butterfly_two_stages_in_blocks(
      detail::plan_access::avx2(plan), data + base, quarter, n / (4 * quarter),
      tables + detail::stage_table_offset(plan, s) + base / 2,
      tables + detail::stage_table_offset(plan, s + 1) + base / 2);
}

// The stages of a block that stays in the cache: with stage tables the first alone (its
// butterflies are adjacent pairs) and the others two to a pass. Without them the strided reads
// of the twiddles bound the time, and a pass saved over the block gains nothing.
void transform_cached_block(const fft_plan& plan, complex_value* data, int base, int n) {
  const int stages = std::countr_zero(static_cast<unsigned>(n));
  if (!detail::has_stage_tables(plan) || stages < 3) {
    for (int s = 0; s < stages; ++s) run_butterflies(plan, data, s, base / 2, base / 2 + n / 2);
    return;
  }
  run_butterflies(plan, data, 0, base / 2, base / 2 + n / 2);
  int s = 1;
  for (; s + 1 < stages; s += 2) run_two_stage_tables(plan, data, s, base, n);
  if (s < stages) run_butterflies(plan, data, s, base / 2, base / 2 + n / 2);
}

// Every stage of the n elements from base on (n a power of two, base a multiple of n). The
// quarters are independent until the last two of these stages join them, so each is finished
// first, depth first, and a block small enough for the cache goes through all its stages at
// once. Above it the stages go two to a pass over memory.
void transform_block(const fft_plan& plan, complex_value* data, int base, int n) {
  const int stages = std::countr_zero(static_cast<unsigned>(n));
  if (n <= cache_block) {
    transform_cached_block(plan, data, base, n);
    return;
  }
  if (n == 2 * cache_block) {
    transform_block(plan, data, base, n / 2);
    transform_block(plan, data, base + n / 2, n / 2);
    run_butterflies(plan, data, stages - 1, base / 2, base / 2 + n / 2);
    return;
  }
  for (int q = 0; q < 4; ++q) transform_block(plan, data, base + q * (n / 4), n / 4);
  run_last_two_stages(plan, data, stages - 2, base, n);
}

// The butterflies of a team's task in the passes above the cached blocks: this many j of a
// two-stage pass, 4 * 2048 elements (128 KiB).
constexpr int two_stage_grain = 2048;

// transform_block's passes over every block of n elements, all of one level at once, each
// two-stage pass cut into parts: the same operations on the same elements in the same order of
// stages, so the bits are those of transform_block.
void transform_level(const fft_plan& plan, complex_value* data, int n, detail::work_team& team) {
  const int blocks = plan.size() / n;
  const int stages = std::countr_zero(static_cast<unsigned>(n));
  if (n <= cache_block) {
    team.for_each(blocks, [&](int b) { transform_cached_block(plan, data, b * n, n); });
    return;
  }
  if (n == 2 * cache_block) {
    transform_level(plan, data, n / 2, team);
    team.for_each(blocks, [&](int b) {
      const int base = b * n;
      run_butterflies(plan, data, stages - 1, base / 2, base / 2 + n / 2);
    });
    return;
  }
  transform_level(plan, data, n / 4, team);
  const int quarter = n / 4;
  const int parts = std::max(1, quarter / two_stage_grain);
  const int part = quarter / parts;
  team.for_each(blocks * parts, [&](int task) {
    const int base = (task / parts) * n;
    const int j_begin = (task % parts) * part;
    const int s = stages - 2;
    const int m = base / 2;
    const twiddle_run runs[4] = {twiddles_from(plan, s, m), twiddles_from(plan, s, m + quarter),
                                 twiddles_from(plan, s + 1, m),
                                 twiddles_from(plan, s + 1, m + quarter)};
    detail::butterfly_two_stages_part(detail::plan_access::avx2(plan), data + base, quarter,
                                      j_begin, j_begin + part, runs);
  });
}

}  // namespace

namespace detail {

void run_stages(const fft_plan& plan, complex_value* values) {
  if (detail::plan_access::stages(plan) > 0) transform_block(plan, values, 0, plan.size());
}

void run_stages(const fft_plan& plan, complex_value* values, work_team& team) {
  if (team.size() == 1 || plan.size() <= cache_block) {
    run_stages(plan, values);
    return;
  }
  transform_level(plan, values, plan.size(), team);
}

void bit_reverse_permute(complex_value* values, int size, work_team& team) {
  if (size <= 1 || size > max_transform_size || !std::has_single_bit(static_cast<unsigned>(size)))
    return;
  const int bits = std::countr_zero(static_cast<unsigned>(size));
  const int tiles = reversal_tiles(bits);
  team.for_ranges(static_cast<std::size_t>(tiles), reversal_tile_grain,
                  [&](std::size_t b, std::size_t e) {
                    for_each_reversal_pair(bits, static_cast<unsigned>(b), static_cast<unsigned>(e),
                                           [values](unsigned i, unsigned j) {
                                             if (i != j) std::swap(values[i], values[j]);
                                           });
                  });
}

}  // namespace detail

complex_value* fft_in_place(const fft_plan& plan, complex_value* values, thread_use threads) {
  if (threads.count() == 1) {
    bit_reverse_permute(values, plan.size());
    detail::run_stages(plan, values);
    return values;
  }
  detail::call_team team(threads);
  detail::bit_reverse_permute(values, plan.size(), team.get());
  detail::run_stages(plan, values, team.get());
  return values;
}

std::vector<complex_value> fft(const fft_plan& plan, const complex_value* values, int count) {
  detail::require_count("fft", count);
  detail::require_plan_size("fft", plan, next_pow2(count));
  std::vector<complex_value> work(static_cast<std::size_t>(plan.size()), complex_value{0.0, 0.0});
  std::copy(values, values + count, work.begin());
  fft_in_place(plan, work.data());
  return work;
}

std::vector<complex_value> fft(const complex_value* values, int count) {
  detail::require_count("fft", count);
  return fft(make_fft_plan(count), values, count);
}

complex_value* ifft(const fft_plan& plan, complex_value* values, int count) {
  detail::require_transform_size("ifft", count);
  detail::require_plan_size("ifft", plan, count);
  const double s = 1.0 / count;
  for (int k = 0; k < count; ++k) values[k] = complex_conj(values[k]);
  fft_in_place(plan, values);
  for (int k = 0; k < count; ++k) values[k] = complex_scale(complex_conj(values[k]), s);
  return values;
}

complex_value* ifft(complex_value* values, int count) {
  detail::require_transform_size("ifft", count);
  return ifft(make_fft_plan(count), values, count);
}

}  // namespace spectral
