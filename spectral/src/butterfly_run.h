// The innermost loop of the transform: a run of radix-2 butterflies.
#ifndef SPECTRAL_BUTTERFLY_RUN_H
#define SPECTRAL_BUTTERFLY_RUN_H

#include <cstddef>

#include "spectral/spectral.h"

namespace spectral::detail {

// For j = 0 .. n - 1, with t = complex_mul(hi[j], w[j * stride]):
// lo[j] <- lo[j] + t and hi[j] <- lo[j] - t, each part rounded exactly as the scalar operations.
void butterfly_run(complex_value* lo, complex_value* hi, const complex_value* w, std::size_t stride,
                   int n);

}  // namespace spectral::detail

#endif
