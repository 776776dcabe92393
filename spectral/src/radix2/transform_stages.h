// The transform's butterflies alone, for callers that have put the values in bit-reversed order
// themselves.
#ifndef SPECTRAL_TRANSFORM_STAGES_H
#define SPECTRAL_TRANSFORM_STAGES_H

#include "spectral/radix2.h"

namespace spectral::detail {

// Every stage of the transform of plan.size() values already in bit-reversed order, in place:
// fft_in_place without its permutation.
void run_stages(const fft_plan& plan, complex_value* values);

class work_team;

// The same, to the bit, with the work shared by a team.
void run_stages(const fft_plan& plan, complex_value* values, work_team& team);

// bit_reverse_permute with the work shared by a team.
void bit_reverse_permute(complex_value* values, int size, work_team& team);

}  // namespace spectral::detail

#endif
