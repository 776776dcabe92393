// The early-reverberation target: the response's window around its direct path, and the stage
// that makes the target beside the output.
#ifndef TIVORNA_CORE_EARLY_TARGET_H
#define TIVORNA_CORE_EARLY_TARGET_H

#include <cstddef>

#include "core/convolution.h"
#include "core/levels.h"
#include "io/sound.h"

namespace tivorna {

// The early part of a room's response: the direct path and the reflections of the next 50 ms,
// which a listener hears as part of the sound itself rather than as reverberation.
// Indices first .. last (inclusive) of a response of frames >= 1 samples:
// p - round(0.001 * rate) <= k <= p + round(0.050 * rate), within the response. The rounding
// is of the exact products (half up), in integers.
struct early_window {
  std::size_t first = 0;
  std::size_t last = 0;
};
early_window early_window_of(std::size_t direct_path, int rate, std::size_t frames);

// The response with every sample outside the window zero, every channel the same window; the
// samples keep their type.
sound early_response(const sound& response, std::size_t direct_path, int rate);

// The stage that makes the early-reverberation target: the speech through the early part of
// the response, over the same window as the output, and the scale the two share.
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
