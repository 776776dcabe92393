/*
 * Measures sounds and convolutions and turns values into 16-bit samples by a peak or a gain.
 * apply_level_rule takes the common peak first, as both rules need it, and under the speech rule
 * weighs it against the window's level to settle on a gain or the peak scale. That one scale
 * serves every channel and is what scale_samples takes. No state outlives a call, and the thread
 * team only divides the search for the peak.
 */
#include "core/levels.h"

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

namespace tivorna {

namespace {

template <class T>
double largest_magnitude(const T* values, std::size_t count) {
  // values[0] is read below, so an empty array has to leave first.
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
  // The value must fit 16 bits once its fraction is dropped: 32767.9 gives 32767 and -0.5 gives 0.
  return static_cast<std::int16_t>(static_cast<int>(v));
}
[[gnu::always_inline]] inline std::int16_t divided_by_peak(double value, double peak) {
  // For value 0.5 and peak 2, 0.25 * 32767 = 8191.75 becomes 8191.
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
  // count may not exceed values_count. A larger value beyond the first count still sets the peak,
  // so the samples kept may all stay below full scale.
  scale_samples(values, count, peak_scale(peak_abs(values, values_count)), samples.data());
  return samples;
}

std::int16_t gained_sample(double value, double gain) { return multiplied_by_gain(value, gain); }

double rms_level(const sound& s) {
  const std::size_t count = s.sample_count();
  if (count == 0) return 0;
  const double sum =
      std::visit([](const auto& v) { return sum_of_squares(v.data(), v.size()); }, s.samples);
  return std::sqrt(sum / double(count));
}

level_gain speech_level_gain(double speech_rms, double written_rms, double peak) {
  // Zero written_rms cannot be divided by. The peak may still be nonzero then, when only the
  // cut-off tail holds sound.
  if (peak == 0 || written_rms == 0) return {peak_scale(peak), 0};
  const double gain = speech_rms / written_rms;
  // With speech_rms 3000, written_rms 0.1 and peak 2, the gain of 30000 would take the peak to
  // 60000, so the peak rule applies and lowered_db is 20 * log10(60000 / 32767), about 5.25.
  if (gain * peak > 32767.0) return {peak_scale(peak), 20 * std::log10(gain * peak / 32767.0)};
  return {gain_scale(gain), 0};
}

// Values a task of the team searches: the largest magnitude is the same whatever the cut.
constexpr std::size_t peak_grain = std::size_t{1} << 20;

template <class value>
double shared_peak(const value* values, std::size_t count, spectral::thread_team& team) {
  // Rounded up, so that a remainder gets its own piece: 2^20 + 1 values make two, the second of
  // one value.
  const std::size_t pieces = (count + peak_grain - 1) / peak_grain;
  std::vector<double> peaks(pieces, 0.0);
  team.for_each(static_cast<int>(pieces), [&](int p) {
    const std::size_t first = static_cast<std::size_t>(p) * peak_grain;
    // Each task writes only the slot of its own piece, so the tasks need no lock.
    peaks[static_cast<std::size_t>(p)] =
        peak_abs(values + first, std::min(peak_grain, count - first));
  });
  // An empty array makes no pieces, and max_element would then return end(), which must not be
  // dereferenced.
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

// The window must lie inside every channel that is not silent, since window_start and frames are
// not checked against its size.
double window_peak(const convolved_channels& y) {
  double peak = 0;
  for (const convolution& c : y.channels)
    if (!is_silent(c))
      peak = std::max(
          peak,
          std::visit([&](const auto& v) { return peak_abs(v.data() + y.window_start, y.frames); },
                     c));
  return peak;
}

double window_power(const convolved_channels& y) {
  double sum = 0;
  for (const convolution& c : y.channels)
    if (!is_silent(c))
      sum += std::visit(
          [&](const auto& v) { return sum_of_squares(v.data() + y.window_start, y.frames); }, c);
  // Two channels of 4 frames, one silent and one all 3s, give 36 / 8 = 4.5. At least one channel
  // and one frame are needed for a nonzero divisor.
  return sum / double(y.channels.size() * y.frames);
}

double window_level(const convolved_channels& y) { return std::sqrt(window_power(y)); }

output_scale apply_level_rule(const convolved_channels& y, level_rule rule, double speech_rms,
                              spectral::thread_team& team) {
  // The scale fits y as it stands here: values raised afterwards could pass the 16-bit range.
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
