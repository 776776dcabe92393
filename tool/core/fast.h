// Whether the fast arithmetic's bound keeps every written sample within one unit of the exact
// convolution scaled by the same rule, at the level the fast result gave.
#ifndef TIVORNA_CORE_FAST_H
#define TIVORNA_CORE_FAST_H

#include "core/convolution.h"
#include "core/levels.h"

namespace tivorna {

// The most a written value (before truncation) may differ from the exact one, in units: with
// values off by at most b, a peak p off by at most b moves value / p * 32767 by 2 * 32767 * b / p;
// a gain g = speech level / window level r, r off by at most b too, moves value * g by
// g * b * (1 + (p + b) / (r - b)).
double fast_error_units(const convolved_channels& y, const output_scale& scale);

// Half a unit at most, so that truncation moves no sample by more than one.
bool fast_keeps_one_unit(const convolved_channels& y, const output_scale& scale);

}  // namespace tivorna

#endif
