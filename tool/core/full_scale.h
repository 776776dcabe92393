// From the convolution's values back to 16-bit samples.
#ifndef TIVORNA_CORE_FULL_SCALE_H
#define TIVORNA_CORE_FULL_SCALE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tivorna {

// The largest absolute value among values[0 .. count - 1]; 0 for a count of 0. A later value
// replaces the running peak only when it is strictly greater.
double peak_abs(const double* values, std::size_t count);
double peak_abs(const float* values, std::size_t count);

// values[i] / peak * 32767, truncated toward zero: the division first, then the product, each
// rounded on its own, with no rounding to nearest and no clipping. A peak of 0 gives zeros.
// |values[i]| <= peak is required, so every sample lies in -32767 .. 32767.
std::int16_t full_scale_sample(double value, double peak);

// The first count values as samples, scaled by the peak over all values_count values.
std::vector<std::int16_t> full_scale_samples(const double* values, std::size_t values_count,
                                             std::size_t count);

// value * gain, truncated toward zero; |value * gain| < 32768 is required.
std::int16_t gained_sample(double value, double gain);

// How values become samples: by the peak (full scale), or by a gain.
struct sample_scale {
  double peak = 0;
  double gain = 0;
  bool by_gain = false;

  std::int16_t sample(double value) const {
    return by_gain ? gained_sample(value, gain) : full_scale_sample(value, peak);
  }
};

inline sample_scale peak_scale(double peak) { return {peak, 0, false}; }
inline sample_scale gain_scale(double gain) { return {0, gain, true}; }

// out[i] = scale.sample(values[i]) for i < count, to the bit, several values at a time where
// the CPU allows.
void scale_samples(const double* values, std::size_t count, const sample_scale& scale,
                   std::int16_t* out);
void scale_samples(const float* values, std::size_t count, const sample_scale& scale,
                   std::int16_t* out);

}  // namespace tivorna

#endif
