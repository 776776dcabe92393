/*
 * Converts a direct-path index into sample bounds, then clears a copy of the response outside
 * them, leaving its length and layout unchanged.
 */
#include "core/early_window.h"

#include <algorithm>
#include <cstdint>
#include <variant>

namespace tivorna {

namespace {

// round(rate * milliseconds / 1000), half up, for a rate >= 0.
std::size_t samples_in(int rate, std::uint64_t milliseconds) {
  // Adding 500 before the integer division rounds halves up: 50 ms at 22050 Hz is 1102.5 samples,
  // and 1103000 / 1000 gives 1103.
  return static_cast<std::size_t>((std::uint64_t(rate) * milliseconds + 500) / 1000);
}

}  // namespace

early_window early_window_of(std::size_t direct_path, int rate, std::size_t frames) {
  const std::size_t before = samples_in(rate, 1);
  const std::size_t after = samples_in(rate, 50);
  early_window window;
  // The test keeps the unsigned subtraction from wrapping: at 16000 Hz, before is 16, so a direct
  // path at 10 gives first 0 and last 810.
  window.first = direct_path > before ? direct_path - before : 0;
  window.last = std::min(frames - 1, direct_path + after);
  return window;
}

sound early_response(const sound& response, std::size_t direct_path, int rate) {
  sound early = response;
  const std::size_t frames = response.frames();
  // Without frames there is no last index: frames - 1 would wrap in early_window_of.
  if (frames == 0) return early;
  const early_window window = early_window_of(direct_path, rate, frames);
  std::visit(
      [&](auto& samples) {
        using sample = typename std::decay_t<decltype(samples)>::value_type;
        for (int c = 0; c < response.channels; ++c) {
          const auto channel = samples.begin() + static_cast<std::ptrdiff_t>(c * frames);
          std::fill(channel, channel + static_cast<std::ptrdiff_t>(window.first), sample{0});
          // last is inside the window, so clearing starts one past it.
          std::fill(channel + static_cast<std::ptrdiff_t>(window.last + 1),
                    channel + static_cast<std::ptrdiff_t>(frames), sample{0});
        }
      },
      early.samples);
  return early;
}

}  // namespace tivorna
