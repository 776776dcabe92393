// The fast arithmetic's promise over the whole recipe: every written sample, of the output and of
// the early target, within one unit of the exact integer convolution mixed with the same noise
// gain and scaled by the same rule, the gain and the level taken from the fast result.
#ifndef TIVORNA_CORE_FAST_RECIPE_H
#define TIVORNA_CORE_FAST_RECIPE_H

#include "core/convolution.h"
#include "core/early_target.h"
#include "core/levels.h"
#include "core/noise.h"

namespace tivorna {

// The bound of the mix's values once a noise was added at gain g to values within b of the exact
// convolution: each mixed value takes two more roundings (g * n, then the sum), each at most
// 2^-53 of its magnitude, taken here at twice that against the mix's and the noise's peaks.
double mixed_error_bound(const convolved_channels& mix, double bound, double gain,
                         double noise_peak);

// How the recipe's level was set, for the exact mix that the fast one is held to.
struct fast_level {
  level_rule rule = level_rule::peak;
  double speech_rms = 0;  // with level_rule::speech
};

// The most a written value (before truncation) may lie from the exact one, in units, with the
// values of mix within mix.fast_error_bound of the exact mix. The exact mix's peak and window
// level lie within that bound of the fast one's, so its factor (32767 / peak, or the speech
// level's gain, lowered to the peak's) lies in a range [s-, s+]; a value v written at factor s
// is then off by at most b * s + (|v| + b) * max(s+ - s, s - s-). The early target's values are
// the same on both sides (the block path), off only by the factor. Where the range holds the
// factor at which the early target would lower the shared scale, the exact mix may take the
// other side of that choice: infinite then, as where the bound reaches the peak or the level.
double fast_recipe_error_units(const convolved_channels& mix, const fast_level& level,
                               const shared_scale& written, const convolved_channels* early);

// Half a unit at most, so that truncation moves no sample by more than one.
bool fast_recipe_keeps_one_unit(const convolved_channels& mix, const fast_level& level,
                                const shared_scale& written, const convolved_channels* early);

}  // namespace tivorna

#endif
