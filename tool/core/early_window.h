// The early part of a room's response: the direct path and the reflections of the next 50 ms,
// which a listener hears as part of the sound itself rather than as reverberation.
#ifndef TIVORNA_CORE_EARLY_WINDOW_H
#define TIVORNA_CORE_EARLY_WINDOW_H

#include <cstddef>

#include "io/sound.h"

namespace tivorna {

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

}  // namespace tivorna

#endif
