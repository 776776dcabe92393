// The widths a file may be written at: 16-bit samples as always, 24-bit ones, or floats, all from
// the same scaled values.
#ifndef TIVORNA_CORE_SAMPLE_FORMAT_H
#define TIVORNA_CORE_SAMPLE_FORMAT_H

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "core/convolution.h"
#include "core/early_target.h"
#include "core/levels.h"
#include "io/formats.h"

namespace tivorna {

enum class sample_format {
  s16,  // 16-bit PCM, truncated toward zero: the bytes of every conversion before there was a
        // choice
  s24,  // 24-bit PCM, truncated toward zero: the peak rule gives 8388607
  f32,  // 32-bit float: the 16-bit scaled value / 32768, rounded to the nearest float
};

// "s16", "s24" or "f32".
std::optional<sample_format> sample_format_named(std::string_view word);
std::string_view sample_format_word(sample_format format);

// Whether a file of this kind can hold the format: raw (s16le, s24le, f32le) and WAV hold every
// one, FLAC no float.
bool holds_format(container kind, sample_format format);

// The 24-bit sample of a value: by the peak, value / peak * 8388607, the division first; by a
// gain, value * gain * 256 (the product by 256 exact), so the 24-bit sample is 256 times the
// 16-bit scaled value. Either truncated toward zero; a peak of 0 gives 0. The scale must keep
// the value below 8388608 in magnitude (see shared_at_format).
std::int32_t s24_sample(double value, const sample_scale& scale);

// The float of a value: the value scaled as for 16 bits (value / peak * 32767, or value * gain),
// divided by 32768 (exact), rounded to the nearest float once. Nothing is truncated or clipped.
float f32_sample(double value, const sample_scale& scale);

// The window of every channel at the scale, channel after channel, as truncated_window gives the
// 16-bit samples; a silent channel gives zeros. Each value is scaled on its own, in pieces
// shared by the team.
std::vector<std::int32_t> s24_window(const convolved_channels& y, const sample_scale& scale,
                                     spectral::thread_team& team);
std::vector<float> f32_window(const convolved_channels& y, const sample_scale& scale,
                              spectral::thread_team& team);

// A file's samples in its format, channel after channel.
using written_samples =
    std::variant<std::vector<std::int16_t>, std::vector<std::int32_t>, std::vector<float>>;

// truncated_window, s24_window or f32_window, as the format says.
written_samples written_window(const convolved_channels& y, const sample_scale& scale,
                               sample_format format, spectral::thread_team& team);

// As scale_shared_with, with the format's own limit: the scale unless the part's window would
// truncate past the format's largest sample at it (32767 for s16, 8388607 for s24), and then the
// scale that takes the part's largest magnitude there to that sample. Floats hold any value, and
// take the 16-bit limit, so that a float file's values are the 16-bit file's scaled values.
shared_scale shared_at_format(const sample_scale& scale, const convolved_channels& part,
                              sample_format format);

}  // namespace tivorna

#endif
