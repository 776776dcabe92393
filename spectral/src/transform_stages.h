// The transform's butterflies alone, for callers that have put the values in bit-reversed order
// themselves.
#ifndef SPECTRAL_TRANSFORM_STAGES_H
#define SPECTRAL_TRANSFORM_STAGES_H

#include "spectral/spectral.h"

namespace spectral::detail {

// Every stage of the transform of plan.size() values already in bit-reversed order, in place:
// fft_in_place without its permutation.
void run_stages(const fft_plan& plan, complex_value* values);

}  // namespace spectral::detail

#endif
