#include "speech_level.h"

#include <cmath>
#include <variant>

namespace tivorna {

namespace {

template <class T>
double sum_of_squares(const T* values, std::size_t count) {
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += double(values[i]) * double(values[i]);
  return sum;
}

}  // namespace

double rms_level(const sound& s) {
  const std::size_t count = s.sample_count();
  if (count == 0) return 0;
  const double sum =
      std::visit([](const auto& v) { return sum_of_squares(v.data(), v.size()); }, s.samples);
  return std::sqrt(sum / double(count));
}

level_gain speech_level_gain(double speech_rms, const std::vector<std::vector<double>>& channels,
                             std::size_t offset, std::size_t frames, double peak) {
  double sum = 0;
  for (const std::vector<double>& c : channels)
    if (!c.empty()) sum += sum_of_squares(c.data() + offset, frames);
  const double written_rms = std::sqrt(sum / double(channels.size() * frames));
  if (peak == 0 || written_rms == 0) return {peak_scale(peak), 0};
  const double gain = speech_rms / written_rms;
  if (gain * peak > 32767.0) return {peak_scale(peak), 20 * std::log10(gain * peak / 32767.0)};
  return {gain_scale(gain), 0};
}

}  // namespace tivorna
