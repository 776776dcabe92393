// The innermost loop of the transform: radix-2 butterflies over consecutive blocks.
#ifndef SPECTRAL_BUTTERFLY_BLOCKS_H
#define SPECTRAL_BUTTERFLY_BLOCKS_H

#include <cstddef>

#include "spectral/radix2.h"

namespace spectral::detail {

// Butterflies in `blocks` consecutive blocks of 2 * half elements from first: in block b, for
// j = 0 .. half - 1, lo = first[2 * half * b + j] and hi the element half places above it, with
// the twiddle w[(half * b + j) * stride] and t = complex_mul(hi, twiddle): lo <- lo + t and
// hi <- lo - t, each part rounded exactly as those scalar operations. Each routine here runs its
// AVX2 form where avx2 is set (the plan's choice, processor.h), else its portable form.
void butterfly_blocks(bool avx2, complex_value* first, int half, int blocks, const complex_value* w,
                      std::size_t stride);

// Where a stage's butterflies take their twiddles: the j-th of a run from first[j * stride].
struct twiddle_run {
  const complex_value* first;
  std::size_t stride;
};

// Two stages in one pass over the 4 * quarter elements from first, for j = 0 .. quarter - 1
// with a, b, c, d = first[j], first[quarter + j], first[2 * quarter + j], first[3 * quarter + j]:
// the butterflies of the first stage, (a, b) with the j-th twiddle of runs[0] and (c, d) with
// that of runs[1], then those of the second, (a, c) with runs[2]'s and (b, d) with runs[3]'s.
// Each is the butterfly of butterfly_blocks and each element meets them in the same order, so
// the results are those of the two stages run one after the other, with half the passes over
// memory.
void butterfly_two_stages(bool avx2, complex_value* first, int quarter, const twiddle_run runs[4]);

// The part j = j_begin .. j_end - 1 of butterfly_two_stages (j_begin even, so that the vector
// pairs fall as in the whole): the same operations on those elements, so parts run in any order
// or at once give the whole's bits.
void butterfly_two_stages_part(bool avx2, complex_value* first, int quarter, int j_begin, int j_end,
                               const twiddle_run runs[4]);

// The same for `blocks` consecutive blocks of 4 * quarter elements, the twiddles of each stage in
// butterfly order: block b takes those of the first stage from first_stage + 2 * quarter * b
// ((a, b) the quarter from there, (c, d) the next) and those of the second from second_stage
// alike.
void butterfly_two_stages_in_blocks(bool avx2, complex_value* first, int quarter, int blocks,
                                    const complex_value* first_stage,
                                    const complex_value* second_stage);

}  // namespace spectral::detail

#endif
