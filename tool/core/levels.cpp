#include "core/levels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/speech_level.h"

namespace tivorna {

// Values a task of the team searches: the largest magnitude is the same whatever the cut.
constexpr std::size_t peak_grain = std::size_t{1} << 20;

template <class value>
double shared_peak(const value* values, std::size_t count, spectral::thread_team& team) {
  const std::size_t pieces = (count + peak_grain - 1) / peak_grain;
  std::vector<double> peaks(pieces, 0.0);
  team.for_each(static_cast<int>(pieces), [&](int p) {
    const std::size_t first = static_cast<std::size_t>(p) * peak_grain;
    peaks[static_cast<std::size_t>(p)] =
        peak_abs(values + first, std::min(peak_grain, count - first));
  });
  return pieces == 0 ? 0.0 : *std::max_element(peaks.begin(), peaks.end());
}

double common_peak(const convolved_channels& y, spectral::thread_team& team) {
  double peak = 0;
  for (const convolution& c : y.channels)
    peak = std::max(
        peak, std::visit([&](const auto& v) { return shared_peak(v.data(), v.size(), team); }, c));
  return peak;
}

double common_peak(const convolved_channels& y) {
  spectral::thread_team one_thread(1);
  return common_peak(y, one_thread);
}

double window_power(const convolved_channels& y) {
  double sum = 0;
  for (const convolution& c : y.channels)
    if (!is_silent(c))
      sum += std::visit(
          [&](const auto& v) { return sum_of_squares(v.data() + y.window_start, y.frames); }, c);
  return sum / double(y.channels.size() * y.frames);
}

double window_level(const convolved_channels& y) { return std::sqrt(window_power(y)); }

output_scale apply_level_rule(const convolved_channels& y, level_rule rule, double speech_rms,
                              spectral::thread_team& team) {
  const double peak = common_peak(y, team);
  if (rule == level_rule::peak) return {peak_scale(peak), 0};
  const level_gain gain = speech_level_gain(speech_rms, window_level(y), peak);
  return {gain.scale, gain.lowered_db};
}

output_scale apply_level_rule(const convolved_channels& y, level_rule rule, double speech_rms) {
  spectral::thread_team one_thread(1);
  return apply_level_rule(y, rule, speech_rms, one_thread);
}

}  // namespace tivorna
