/*
 * Cuts a response to the stretch around its direct path, convolves the speech with that stretch,
 * and finds one scale that fits both the result and the output. early_convolutions trims the
 * response, zeroes what is left before the window and hands the rest to the block convolution.
 * scale_shared_with then weighs the peak of those values against the output's scale. Nothing is
 * kept between calls.
 */
#include "core/early_target.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <variant>

namespace tivorna {

namespace {

// round(rate * milliseconds / 1000), half up, for a rate >= 0.
std::size_t samples_in(int rate, std::uint64_t milliseconds) {
  // Adding 500 before the integer division rounds halves up: 50 ms at 22050 Hz is 1102500 / 1000,
  // which gives 1103 samples.
  return static_cast<std::size_t>((std::uint64_t(rate) * milliseconds + 500) / 1000);
}

}  // namespace

early_window early_window_of(std::size_t direct_path, int rate, std::size_t frames) {
  const std::size_t before = samples_in(rate, 1);
  const std::size_t after = samples_in(rate, 50);
  early_window window;
  // Compared before subtracting, since the unsigned difference would wrap for a direct path less
  // than 1 ms from the start.
  window.first = direct_path > before ? direct_path - before : 0;
  window.last = std::min(frames - 1, direct_path + after);
  return window;
}

sound early_response(const sound& response, std::size_t direct_path, int rate) {
  sound early = response;
  const std::size_t frames = response.frames();
  // An empty response has no last frame: frames - 1 would wrap in early_window_of.
  if (frames == 0) return early;
  const early_window window = early_window_of(direct_path, rate, frames);
  std::visit(
      [&](auto& samples) {
        using sample = typename std::decay_t<decltype(samples)>::value_type;
        for (int c = 0; c < response.channels; ++c) {
          const auto channel = samples.begin() + static_cast<std::ptrdiff_t>(c * frames);
          std::fill(channel, channel + static_cast<std::ptrdiff_t>(window.first), sample{0});
          std::fill(channel + static_cast<std::ptrdiff_t>(window.last + 1),
                    channel + static_cast<std::ptrdiff_t>(frames), sample{0});
        }
      },
      early.samples);
  return early;
}

namespace {

// Frames first .. last of every channel.
sound frames_of(const sound& s, std::size_t first, std::size_t last) {
  sound part;
  part.channels = s.channels;
  part.rate = s.rate;
  const std::size_t frames = s.frames();
  part.samples = std::visit(
      [&](const auto& samples) {
        std::decay_t<decltype(samples)> kept;
        kept.reserve(std::size_t(s.channels) * (last - first + 1));
        for (std::size_t c = 0; c < std::size_t(s.channels); ++c)
          kept.insert(kept.end(), samples.begin() + std::ptrdiff_t(c * frames + first),
                      samples.begin() + std::ptrdiff_t(c * frames + last + 1));
        return decltype(part.samples)(std::move(kept));
      },
      s.samples);
  return part;
}

// Whether a value of this magnitude truncates past 32767 at the scale.
bool passes_full_scale(double magnitude, const sample_scale& scale) {
  // Tested against 32768 because truncation still brings 32767.9 down to 32767.
  const double v = scale.by_gain ? magnitude * scale.gain
                                 : (scale.peak == 0 ? 0 : magnitude / scale.peak * 32767.0);
  return v >= 32768.0;
}

}  // namespace

convolved_channels early_convolutions(const sound& speech, const sound& response,
                                      std::size_t direct_path, int rate, std::size_t window_start) {
  const early_window window = early_window_of(direct_path, rate, response.frames());
  // Dropping the first frames of the response moves the convolution earlier by as many, so the
  // direct path and window_start are both reduced by from. Taking the smaller value keeps both
  // differences from wrapping: with a window from 956 and a window_start of 1000, the result is
  // read from 44.
  const std::size_t from = std::min(window.first, window_start);
  const sound early =
      early_response(frames_of(response, from, window.last), direct_path - from, rate);
  // The early response is at most 51 ms long: by blocks, with transforms of a few thousand
  // points, it costs a fraction of the output's transform of the whole length.
  return convolve_every_channel_by_blocks(speech, early, window_start - from);
}

shared_scale scale_shared_with(const sample_scale& output, const convolved_channels& early) {
  const double peak = window_peak(early);
  if (!passes_full_scale(peak, output)) return {output, 0};
  const sample_scale lowered = peak_scale(peak);
  // Reached only with a nonzero peak and output factor, so the ratio is above zero; a halved
  // factor gives about 6.02 dB.
  return {lowered, 20 * std::log10(scale_factor(output) / scale_factor(lowered))};
}

double scale_factor(const sample_scale& scale) {
  if (scale.by_gain) return scale.gain;
  return scale.peak == 0 ? 0 : 32767.0 / scale.peak;
}

}  // namespace tivorna
