// The stage that makes the early-reverberation target: the speech through the early part of
// the response, over the same window as the output, and the scale the two share.
#ifndef TIVORNA_CORE_EARLY_TARGET_H
#define TIVORNA_CORE_EARLY_TARGET_H

#include <cstddef>

#include "core/convolution.h"
#include "core/full_scale.h"
#include "io/sound.h"

namespace tivorna {

// The convolution of the speech with early_response(response, direct_path, rate), of which the
// window from window_start holds y.frames samples as the output's does. The response's zeros
// after the window and before min(window's first, window_start) are left out of the transforms:
// they change nothing that the window holds. By blocks (convolve_every_channel_by_blocks), so
// each value is within one unit of the exact one once scaled.
convolved_channels early_convolutions(const sound& speech, const sound& response,
                                      std::size_t direct_path, int rate, std::size_t window_start);

struct shared_scale {
  sample_scale scale;
  double lowered_db = 0;  // how far the scale was lowered for the early target, 0 when not
};

// The output's scale, unless the early target's window would pass 32767 at it: then the scale
// that takes the early target's largest magnitude there to 32767, which lowers both (every
// value the output holds lies below that magnitude at the old scale, so it stays within 32767).
shared_scale scale_shared_with(const sample_scale& output, const convolved_channels& early);

// The factor from values to samples that a scale applies: 32767 / peak, or the gain.
double scale_factor(const sample_scale& scale);

}  // namespace tivorna

#endif
