#include "full_scale.h"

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

// The loops below are the rules of full_scale_sample and gained_sample with the choice between
// them taken once, so that they vectorise: a vector division or product rounds each lane as the
// scalar one does, and the conversion truncates each toward zero, so the samples are the same.
// They are inlined into each clone below, to be compiled for its instructions.
template <class T>
[[gnu::always_inline]] inline void divide_by_peak(const T* values, std::size_t count, double peak,
                                                  std::int16_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    const double q = double(values[i]) / peak;
    out[i] = static_cast<std::int16_t>(static_cast<int>(q * 32767.0));
  }
}

template <class T>
[[gnu::always_inline]] inline void multiply_by_gain(const T* values, std::size_t count, double gain,
                                                    std::int16_t* out) {
  for (std::size_t i = 0; i < count; ++i)
    out[i] = static_cast<std::int16_t>(static_cast<int>(double(values[i]) * gain));
}

template <class T>
[[gnu::always_inline]] inline void scale_each(const T* values, std::size_t count,
                                              const sample_scale& scale, std::int16_t* out) {
  if (scale.by_gain)
    multiply_by_gain(values, count, scale.gain, out);
  else if (scale.peak == 0.0)
    std::fill(out, out + count, std::int16_t{0});
  else
    divide_by_peak(values, count, scale.peak, out);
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
