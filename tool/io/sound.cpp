/*
 * Picks single channels out of a sound, with std::visit letting one body serve both 16-bit and
 * double storage.
 */
#include "io/sound.h"

#include <algorithm>

namespace tivorna {

namespace {

template <class T>
std::pair<const T*, const T*> channel_range(const std::vector<T>& samples, std::size_t frames,
                                            int channel) {
  // With 1000 frames, channel 2 covers indices 2000 to 2999; channel must lie between 0 and
  // channels - 1.
  const T* first = samples.data() + static_cast<std::size_t>(channel) * frames;
  return {first, first + frames};
}

}  // namespace

void copy_channel(const sound& s, int channel, double* out) {
  std::visit(
      [&](const auto& samples) {
        const auto [first, last] = channel_range(samples, s.frames(), channel);
        std::copy(first, last, out);
      },
      s.samples);
}

std::vector<double> channel_values(const sound& s, int channel) {
  std::vector<double> values(s.frames());
  copy_channel(s, channel, values.data());
  return values;
}

bool channel_is_silent(const sound& s, int channel) {
  return std::visit(
      [&](const auto& samples) {
        const auto [first, last] = channel_range(samples, s.frames(), channel);
        // A channel without frames counts as silent, and so does one holding -0.0, which equals 0.
        return std::all_of(first, last, [](auto v) { return v == 0; });
      },
      s.samples);
}

}  // namespace tivorna
