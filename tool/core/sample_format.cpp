/*
 * Turns convolution values into samples of a chosen width. Two helpers scale a value, to 16-bit or
 * to 24-bit units; the float form reuses the 16-bit one. The window functions run a per-value
 * converter over each channel through one shared template, while s16 goes to truncated_window
 * instead. The scale must be settled first: shared_at_format tests a window's peak with the same
 * scaling helpers and lowers the scale where it would not fit.
 */
#include "core/sample_format.h"

#include <algorithm>
#include <cmath>

#include "core/window.h"
#include "io/large_vector.h"

namespace tivorna {

namespace {

constexpr double s24_full_scale = 8388607.0;

double sixteen_bit_value(double value, const sample_scale& scale) {
  if (scale.by_gain) return value * scale.gain;
  // Dividing first makes value == peak exactly 1, so the peak lands on exactly 32767. The zero
  // test keeps 0 / 0, a NaN, out of the later integer conversion.
  return scale.peak == 0.0 ? 0.0 : value / scale.peak * 32767.0;
}

// The two branches differ in ratio to the 16-bit value: a gain gives exactly 256 times it, but a
// peak maps to 8388607, not 32767 * 256 = 8388352.
double twenty_four_bit_value(double value, const sample_scale& scale) {
  if (scale.by_gain) return value * scale.gain * 256.0;
  return scale.peak == 0.0 ? 0.0 : value / scale.peak * s24_full_scale;
}

// Values a task of the team scales: each is scaled on its own.
constexpr std::size_t scale_grain = std::size_t{1} << 20;

template <class Sample, class Scale>
std::vector<Sample> scaled_window(const convolved_channels& y, spectral::thread_team& team,
                                  Scale scale_one) {
  std::vector<Sample> out;
  reserve_large(out, y.channels.size() * y.frames);
  out.assign(y.channels.size() * y.frames, Sample{0});
  for (std::size_t c = 0; c < y.channels.size(); ++c) {
    Sample* samples = out.data() + c * y.frames;
    std::visit(
        [&](const auto& values) {
          // A channel without values keeps the zeros assigned above.
          if (values.empty()) return;
          const auto* window = values.data() + y.window_start;
          // Rounded up, so a short last piece is counted: 2500000 frames make 3 pieces, the last
          // from 2097152. Pieces write disjoint ranges and need no lock.
          const std::size_t pieces = (y.frames + scale_grain - 1) / scale_grain;
          team.for_each(static_cast<int>(pieces), [&](int p) {
            const std::size_t first = static_cast<std::size_t>(p) * scale_grain;
            const std::size_t last = std::min(y.frames, first + scale_grain);
            for (std::size_t i = first; i < last; ++i) samples[i] = scale_one(double(window[i]));
          });
        },
        y.channels[c]);
  }
  return out;
}

bool passes_limit(double magnitude, const sample_scale& scale, sample_format format) {
  if (format == sample_format::s24)
    return std::trunc(twenty_four_bit_value(magnitude, scale)) > s24_full_scale;
  // Truncating before comparing lets 32767.9 pass, since it is written as 32767; 32768.0 is the
  // first magnitude refused.
  return std::trunc(sixteen_bit_value(magnitude, scale)) > 32767.0;
}

}  // namespace

std::optional<sample_format> sample_format_named(std::string_view word) {
  if (word == "s16") return sample_format::s16;
  if (word == "s24") return sample_format::s24;
  if (word == "f32") return sample_format::f32;
  return std::nullopt;
}

std::string_view sample_format_word(sample_format format) {
  switch (format) {
    case sample_format::s24:
      return "s24";
    case sample_format::f32:
      return "f32";
    case sample_format::s16:
      break;
  }
  return "s16";
}

bool holds_format(container kind, sample_format format) {
  if (kind == container::other) return false;
  return !(kind == container::flac && format == sample_format::f32);
}

std::int32_t s24_sample(double value, const sample_scale& scale) {
  return static_cast<std::int32_t>(twenty_four_bit_value(value, scale));
}

float f32_sample(double value, const sample_scale& scale) {
  return static_cast<float>(sixteen_bit_value(value, scale) / 32768.0);
}

std::vector<std::int32_t> s24_window(const convolved_channels& y, const sample_scale& scale,
                                     spectral::thread_team& team) {
  return scaled_window<std::int32_t>(y, team, [&](double v) { return s24_sample(v, scale); });
}

std::vector<float> f32_window(const convolved_channels& y, const sample_scale& scale,
                              spectral::thread_team& team) {
  return scaled_window<float>(y, team, [&](double v) { return f32_sample(v, scale); });
}

written_samples written_window(const convolved_channels& y, const sample_scale& scale,
                               sample_format format, spectral::thread_team& team) {
  switch (format) {
    case sample_format::s24:
      return s24_window(y, scale, team);
    case sample_format::f32:
      return f32_window(y, scale, team);
    case sample_format::s16:
      break;
  }
  return truncated_window(y, scale, {}, team);
}

shared_scale shared_at_format(const sample_scale& scale, const convolved_channels& part,
                              sample_format format) {
  const double peak = window_peak(part);
  if (!passes_limit(peak, scale, format)) return {scale, 0};
  const sample_scale lowered = peak_scale(peak);
  // A silent part has returned above, so this peak is above zero. Halving the factor reports about
  // 6.02 dB.
  return {lowered, 20 * std::log10(scale_factor(scale) / scale_factor(lowered))};
}

}  // namespace tivorna
