/*
 * Scales each channel's window to 16 bits with one call per channel, laying the channels end to
 * end in an array the caller hands over.
 */
#include "core/truncation.h"

#include <algorithm>

#include "io/large_vector.h"

namespace tivorna {

std::vector<std::int16_t> truncated_window(const convolved_channels& y, const sample_scale& scale,
                                           std::vector<std::int16_t> room) {
  const std::size_t count = y.channels.size() * y.frames;
  // Emptying room first frees the old array before the larger one is reserved, and leaves no stale
  // samples to copy.
  if (room.capacity() < count) {
    room = std::vector<std::int16_t>();
    reserve_large(room, count);
  }
  room.resize(count);
  for (std::size_t c = 0; c < y.channels.size(); ++c) {
    std::int16_t* samples = room.data() + c * y.frames;
    std::visit(
        [&](const auto& values) {
          if (values.empty())
            std::fill(samples, samples + y.frames, std::int16_t{0});
          else
            scale_samples(values.data() + y.window_start, y.frames, scale, samples);
        },
        y.channels[c]);
  }
  return room;
}

}  // namespace tivorna
