#include "core/noise.h"

#include <algorithm>

#include "core/levels.h"
#include "core/noise_segment.h"
#include "core/snr_gain.h"

namespace tivorna {

namespace {

std::size_t full_length(const convolved_channels& y) {
  std::size_t length = 0;
  for (const convolution& c : y.channels)
    length = std::max(length, std::visit([](const auto& v) { return v.size(); }, c));
  return length;
}

noise_segment segment_of(const noise_mix& mix, int output_channel, std::size_t frames) {
  return {mix.noise, mix.noise->channels == 1 ? 0 : output_channel, mix.start, frames};
}

}  // namespace

double segment_power(const noise_mix& mix, std::size_t frames) {
  double sum = 0;
  for (int c = 0; c < mix.noise->channels; ++c)
    sum += segment_sum_of_squares(segment_of(mix, c, frames));
  return sum / double(std::size_t(mix.noise->channels) * frames);
}

double add_noise(convolved_channels& y, const noise_mix& mix) {
  const double gain = snr_gain(window_power(y), segment_power(mix, y.frames), mix.snr_db);
  if (gain == 0 || gain > largest_noise_gain) return gain;
  // A channel whose convolution is exactly zero gets the noise all the same.
  const std::size_t length = full_length(y);
  for (std::size_t c = 0; c < y.channels.size(); ++c) {
    if (is_silent(y.channels[c])) y.channels[c] = std::vector<double>(length, 0.0);
    std::visit(
        [&](auto& v) {
          add_segment(segment_of(mix, int(c), y.frames), gain, v.data() + y.window_start);
        },
        y.channels[c]);
  }
  return gain;
}

}  // namespace tivorna
