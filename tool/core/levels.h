// The level rule and what it measures: the full scale every output shares, the speech's level,
// and the one scale a conversion's channels take.
#ifndef TIVORNA_CORE_LEVELS_H
#define TIVORNA_CORE_LEVELS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/convolution.h"
#include "io/sound.h"

namespace tivorna {

// From the convolution's values back to 16-bit samples.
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

// The speech-level rule: the output as loud, in root-mean-square terms, as the speech it came
// from, unless that would take a sample past 32767.
// The root-mean-square of every sample of every channel, in 16-bit steps; 0 for no samples.
double rms_level(const sound& s);

struct level_gain {
  sample_scale scale;
  double lowered_db = 0;  // how far the gain was lowered so that the loudest value is 32767
};

// The scale that takes the frames written, of root-mean-square level written_rms over all
// channels together, to the level speech_rms. peak is the largest magnitude of all the
// convolutions: where the gain would take it past 32767, the peak rule is used instead, and
// lowered_db says by how much that lowers the level.
level_gain speech_level_gain(double speech_rms, double written_rms, double peak);

// The sum of the squares of values[0 .. count - 1], in doubles, each step rounded in turn.
template <class T>
double sum_of_squares(const T* values, std::size_t count) {
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += double(values[i]) * double(values[i]);
  return sum;
}

// The stage that chooses how the convolutions become 16-bit samples: by their peak, or at the
// speech's level.
enum class level_rule {
  peak,    // the largest magnitude of the whole convolution becomes 32767
  speech,  // the output's root-mean-square level is the speech's, short of exceeding 32767
};

struct output_scale {
  sample_scale scale;
  double lowered_db = 0;  // how far the speech level's gain was lowered to fit 32767
};

// The largest magnitude over every channel's values, the window and the cut-off tail alike,
// searched in pieces on the team (the same value whatever the cut).
double common_peak(const convolved_channels& y, spectral::thread_team& team);
double common_peak(const convolved_channels& y);  // on this thread alone

// The largest magnitude over every channel's window, the cut-off tail left out.
double window_peak(const convolved_channels& y);

// The mean of the squares of the window's values over all channels together (a silent channel
// counts as zeros), and its square root, the window's root-mean-square level.
double window_power(const convolved_channels& y);
double window_level(const convolved_channels& y);

// With level_rule::speech, speech_rms is the speech's own level (rms_level); else unused.
output_scale apply_level_rule(const convolved_channels& y, level_rule rule, double speech_rms,
                              spectral::thread_team& team);
output_scale apply_level_rule(const convolved_channels& y, level_rule rule,
                              double speech_rms);  // on this thread alone

}  // namespace tivorna

#endif
