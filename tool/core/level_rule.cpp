/*
 * Measures a conversion's channels and picks the single scale they all share, which keeps their
 * loudness relative to one another. The peak covers the whole convolutions, the level only their
 * windows.
 */
#include "core/level_rule.h"

#include <algorithm>
#include <cmath>

#include "core/speech_level.h"

namespace tivorna {

double common_peak(const convolved_channels& y) {
  double peak = 0;
  for (const convolution& c : y.channels)
    peak =
        std::max(peak, std::visit([](const auto& v) { return peak_abs(v.data(), v.size()); }, c));
  return peak;
}

double window_level(const convolved_channels& y) {
  double sum = 0;
  for (const convolution& c : y.channels)
    if (!is_silent(c))
      sum += std::visit(
          [&](const auto& v) { return sum_of_squares(v.data() + y.window_start, y.frames); }, c);
  // A silent channel adds nothing to the sum but still counts in the divisor.
  return std::sqrt(sum / double(y.channels.size() * y.frames));
}

output_scale apply_level_rule(const convolved_channels& y, level_rule rule, double speech_rms) {
  const double peak = common_peak(y);
  if (rule == level_rule::peak) return {peak_scale(peak), 0};
  const level_gain gain = speech_level_gain(speech_rms, window_level(y), peak);
  return {gain.scale, gain.lowered_db};
}

}  // namespace tivorna
