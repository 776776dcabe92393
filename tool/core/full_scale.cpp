#include "full_scale.h"

#include <cmath>

namespace tivorna {

double peak_abs(const double* values, std::size_t count) {
  if (count == 0) return 0.0;
  double peak = std::fabs(values[0]);
  for (std::size_t i = 1; i < count; ++i) {
    const double magnitude = std::fabs(values[i]);
    if (magnitude > peak) peak = magnitude;
  }
  return peak;
}

std::int16_t full_scale_sample(double value, double peak) {
  if (peak == 0.0) return 0;
  const double q = value / peak;
  const double v = q * 32767.0;
  return static_cast<std::int16_t>(static_cast<int>(v));
}

std::vector<std::int16_t> full_scale_samples(const double* values, std::size_t values_count,
                                             std::size_t count) {
  const double peak = peak_abs(values, values_count);
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = full_scale_sample(values[i], peak);
  return samples;
}

std::int16_t gained_sample(double value, double gain) {
  return static_cast<std::int16_t>(static_cast<int>(value * gain));
}

}  // namespace tivorna
