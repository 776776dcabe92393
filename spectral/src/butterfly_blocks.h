// The innermost loop of the transform: radix-2 butterflies over consecutive blocks.
#ifndef SPECTRAL_BUTTERFLY_BLOCKS_H
#define SPECTRAL_BUTTERFLY_BLOCKS_H

#include <cstddef>

#include "spectral/spectral.h"

namespace spectral::detail {

// Butterflies in `blocks` consecutive blocks of 2 * half elements from first: in block b, for
// j = 0 .. half - 1, lo = first[2 * half * b + j] and hi the element half places above it, with
// the twiddle w[(half * b + j) * stride] and t = complex_mul(hi, twiddle): lo <- lo + t and
// hi <- lo - t, each part rounded exactly as those scalar operations.
void butterfly_blocks(complex_value* first, int half, int blocks, const complex_value* w,
                      std::size_t stride);

}  // namespace spectral::detail

#endif
