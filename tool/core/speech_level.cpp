/*
 * Measures loudness and derives the output's scale from it, falling back to the peak rule where
 * matching loudness would overflow.
 */
#include "core/speech_level.h"

#include <cmath>
#include <variant>

namespace tivorna {

double rms_level(const sound& s) {
  const std::size_t count = s.sample_count();
  if (count == 0) return 0;
  const double sum =
      std::visit([](const auto& v) { return sum_of_squares(v.data(), v.size()); }, s.samples);
  return std::sqrt(sum / double(count));
}

level_gain speech_level_gain(double speech_rms, double written_rms, double peak) {
  if (peak == 0 || written_rms == 0) return {peak_scale(peak), 0};
  const double gain = speech_rms / written_rms;
  // With gain 2 and peak 20000, 40000 passes 32767, so lowered_db is 20 * log10(40000 / 32767),
  // about 1.73.
  if (gain * peak > 32767.0) return {peak_scale(peak), 20 * std::log10(gain * peak / 32767.0)};
  return {gain_scale(gain), 0};
}

}  // namespace tivorna
