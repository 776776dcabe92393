#include "core/full_scale.h"

#include <algorithm>
#include <cmath>

namespace tivorna {

namespace {

template <class T>
double largest_magnitude(const T* values, std::size_t count) {
  if (count == 0) return 0.0;
  double peak = std::fabs(double(values[0]));
  for (std::size_t i = 1; i < count; ++i) {
    const double magnitude = std::fabs(double(values[i]));
    if (magnitude > peak) peak = magnitude;
  }
  return peak;
}

// The one-value rules: the division first, then the product, each rounded on its own, then
// truncation toward zero.
[[gnu::always_inline]] inline std::int16_t truncated(double v) {
  return static_cast<std::int16_t>(static_cast<int>(v));
}
[[gnu::always_inline]] inline std::int16_t divided_by_peak(double value, double peak) {
  return truncated(value / peak * 32767.0);
}
[[gnu::always_inline]] inline std::int16_t multiplied_by_gain(double value, double gain) {
  return truncated(value * gain);
}

// The array form takes the choice between the rules once, so that the loops vectorise: a vector
// division or product rounds each lane as the scalar one does, and the conversion truncates
// each toward zero, so the samples are the same. It is inlined into each clone below, to be
// compiled for its instructions.
template <class T>
[[gnu::always_inline]] inline void scale_each(const T* values, std::size_t count,
                                              const sample_scale& scale, std::int16_t* out) {
  if (scale.by_gain) {
    for (std::size_t i = 0; i < count; ++i) out[i] = multiplied_by_gain(values[i], scale.gain);
  } else if (scale.peak == 0.0) {
    std::fill(out, out + count, std::int16_t{0});
  } else {
    for (std::size_t i = 0; i < count; ++i) out[i] = divided_by_peak(values[i], scale.peak);
  }
}

}  // namespace

#if defined(__GNUC__) && defined(__x86_64__)
#define TIVORNA_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TIVORNA_CLONES
#endif

TIVORNA_CLONES void scale_samples(const double* values, std::size_t count,
                                  const sample_scale& scale, std::int16_t* out) {
  scale_each(values, count, scale, out);
}

TIVORNA_CLONES void scale_samples(const float* values, std::size_t count, const sample_scale& scale,
                                  std::int16_t* out) {
  scale_each(values, count, scale, out);
}

double peak_abs(const double* values, std::size_t count) {
  return largest_magnitude(values, count);
}

double peak_abs(const float* values, std::size_t count) { return largest_magnitude(values, count); }

std::int16_t full_scale_sample(double value, double peak) {
  return peak == 0.0 ? std::int16_t{0} : divided_by_peak(value, peak);
}

std::vector<std::int16_t> full_scale_samples(const double* values, std::size_t values_count,
                                             std::size_t count) {
  std::vector<std::int16_t> samples(count);
  scale_samples(values, count, peak_scale(peak_abs(values, values_count)), samples.data());
  return samples;
}

std::int16_t gained_sample(double value, double gain) { return multiplied_by_gain(value, gain); }

}  // namespace tivorna
