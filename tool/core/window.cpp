/*
 * Finds the frame where a response first peaks, and turns convolved channels into 16-bit samples.
 * The two jobs share no state. Channels are taken in turn, and each one's window is split into
 * pieces for the team.
 */
#include "core/window.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "io/large_vector.h"

namespace tivorna {

std::size_t direct_path_index(const sound& response) {
  std::size_t offset = response.frames();
  for (int c = 0; c < response.channels; ++c) {
    const std::vector<double> h = channel_values(response, c);
    // The strict comparison keeps the first of equal magnitudes. Peaks at 130 and 142 in two
    // channels give 130, so the second keeps its lag of 12.
    const auto loudest = std::max_element(
        h.begin(), h.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    offset = std::min(offset, static_cast<std::size_t>(loudest - h.begin()));
  }
  // offset is still the frame count only when there are no channels or no frames.
  return offset == response.frames() ? 0 : offset;
}

namespace {

template <class value>
void scale_in_pieces(const value* values, std::size_t count, const sample_scale& scale,
                     std::int16_t* samples, spectral::thread_team& team);

// Samples a task of the team scales: each is scaled on its own.
constexpr std::size_t scale_grain = std::size_t{1} << 20;

template <class value>
void scale_in_pieces(const value* values, std::size_t count, const sample_scale& scale,
                     std::int16_t* samples, spectral::thread_team& team) {
  // Rounded up: 2500000 samples make 3 pieces, the last of 402848, and none make 0. Pieces write
  // separate ranges, so they need no lock.
  const std::size_t pieces = (count + scale_grain - 1) / scale_grain;
  team.for_each(static_cast<int>(pieces), [&](int p) {
    const std::size_t first = static_cast<std::size_t>(p) * scale_grain;
    scale_samples(values + first, std::min(scale_grain, count - first), scale, samples + first);
  });
}

}  // namespace

std::vector<std::int16_t> truncated_window(const convolved_channels& y, const sample_scale& scale,
                                           std::vector<std::int16_t> room,
                                           spectral::thread_team& team) {
  const std::size_t count = y.channels.size() * y.frames;
  if (room.capacity() < count) {
    room = std::vector<std::int16_t>();
    reserve_large(room, count);
  }
  room.resize(count);
  for (std::size_t c = 0; c < y.channels.size(); ++c) {
    std::int16_t* samples = room.data() + c * y.frames;
    std::visit(
        [&](const auto& values) {
          // A channel without values becomes silence, since window_start would point past its
          // empty array.
          if (values.empty())
            std::fill(samples, samples + y.frames, std::int16_t{0});
          else
            scale_in_pieces(values.data() + y.window_start, y.frames, scale, samples, team);
        },
        y.channels[c]);
  }
  return room;
}

}  // namespace tivorna
