#include "core/reverberate.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "core/full_scale.h"
#include "core/speech_level.h"
#include "io/large_vector.h"
#include "spectral/spectral.h"

namespace tivorna {

namespace {

// One channel's full convolution; empty where it is exactly zero. Long 16-bit channels go block
// by block into floats: half the memory and half the traffic of doubles, and still within one
// unit once scaled, as a float adds at most 2^-24 of a value's magnitude (0.002 of a unit at
// full scale).
using convolution = std::variant<std::vector<double>, std::vector<float>>;

bool is_empty(const convolution& c) {
  return std::visit([](const auto& v) { return v.empty(); }, c);
}

std::vector<double> convolve_in_one_transform(const std::vector<double>& x,
                                              const std::vector<double>& h, plan_cache* plans) {
  const int x_count = static_cast<int>(x.size());
  const int h_count = static_cast<int>(h.size());
  std::vector<double> full;
  if (plans != nullptr) {
    const auto plan = plans->plan_for(spectral::next_pow2(x_count + h_count - 1));
    full = spectral::fft_convolve(*plan, x.data(), x_count, h.data(), h_count);
  } else {
    full = spectral::fft_convolve(x.data(), x_count, h.data(), h_count);
  }
  full.resize(x.size() + h.size() - 1);
  return full;
}

struct channel_pair {
  int speech;
  int response;
};

const std::int16_t* channel_samples(const sound& s, int channel) {
  return std::get<std::vector<std::int16_t>>(s.samples).data() +
         static_cast<std::size_t>(channel) * s.frames();
}

std::vector<float> convolve_samples_by_blocks(const sound& speech, const sound& response,
                                              channel_pair pair) {
  const std::size_t speech_count = speech.frames();
  const std::size_t response_count = response.frames();
  std::vector<float> values;
  reserve_large(values, speech_count + response_count - 1);
  values.resize(speech_count + response_count - 1);
  spectral::fft_convolve_samples(
      channel_samples(speech, pair.speech), static_cast<int>(speech_count),
      channel_samples(response, pair.response), static_cast<int>(response_count), values.data());
  return values;
}

// The convolution grows over the speech's values in one array: 8 bytes a sample.
std::vector<double> convolve_values_by_blocks(const sound& speech, const sound& response,
                                              channel_pair pair) {
  const std::size_t speech_count = speech.frames();
  const std::vector<double> h = channel_values(response, pair.response);
  std::vector<double> values;
  reserve_large(values, speech_count + h.size() - 1);
  values.resize(speech_count);
  copy_channel(speech, pair.speech, values.data());
  values.resize(speech_count + h.size() - 1);
  spectral::fft_convolve_in_place(values.data(), static_cast<int>(speech_count), h.data(),
                                  static_cast<int>(h.size()));
  return values;
}

bool both_16_bit(const sound& speech, const sound& response) {
  return std::holds_alternative<std::vector<std::int16_t>>(speech.samples) &&
         std::holds_alternative<std::vector<std::int16_t>>(response.samples);
}

convolution convolve_channel(const sound& speech, const sound& response, channel_pair pair,
                             plan_cache* plans) {
  // The exact convolution of silence is zero everywhere; the transform would leave rounding
  // residue there and the scaling would blow it up to full scale.
  if (channel_is_silent(speech, pair.speech) || channel_is_silent(response, pair.response))
    return {};
  if (speech.frames() + response.frames() - 1 <= single_transform_samples)
    return convolve_in_one_transform(channel_values(speech, pair.speech),
                                     channel_values(response, pair.response), plans);
  if (both_16_bit(speech, response)) return convolve_samples_by_blocks(speech, response, pair);
  return convolve_values_by_blocks(speech, response, pair);
}

// Where the direct path arrives: the first index of the largest magnitude in each response
// channel, the earliest over the channels, so that the delays between channels stay.
std::size_t direct_path_offset(const sound& response) {
  std::size_t offset = response.frames();
  for (int c = 0; c < response.channels; ++c) {
    const std::vector<double> h = channel_values(response, c);
    const auto loudest = std::max_element(
        h.begin(), h.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    offset = std::min(offset, static_cast<std::size_t>(loudest - h.begin()));
  }
  return offset == response.frames() ? 0 : offset;
}

double common_peak(const std::vector<convolution>& channels) {
  double peak = 0;
  for (const convolution& c : channels)
    peak =
        std::max(peak, std::visit([](const auto& v) { return peak_abs(v.data(), v.size()); }, c));
  return peak;
}

// The root-mean-square level of the frames written, over all channels together.
double written_level(const std::vector<convolution>& channels, std::size_t offset,
                     std::size_t frames) {
  double sum = 0;
  for (const convolution& c : channels)
    if (!is_empty(c))
      sum +=
          std::visit([&](const auto& v) { return sum_of_squares(v.data() + offset, frames); }, c);
  return std::sqrt(sum / double(channels.size() * frames));
}

// Once every channel is convolved the speech's 16-bit samples are spent, and their room takes
// the output where it fits: a fresh array of that size would cost as much again in pages the
// system must clear and fault in.
std::vector<std::int16_t> room_for_output(sound& speech, std::size_t count) {
  std::vector<std::int16_t> room;
  if (auto* samples = std::get_if<std::vector<std::int16_t>>(&speech.samples))
    room = std::move(*samples);
  speech.samples = std::vector<std::int16_t>();
  if (room.capacity() < count) {
    room = std::vector<std::int16_t>();
    reserve_large(room, count);
  }
  room.resize(count);
  return room;
}

reverberation scale_channels(const std::vector<convolution>& channels, std::size_t frames,
                             std::size_t offset, const sample_scale& scale,
                             std::vector<std::int16_t> room) {
  reverberation out;
  out.channels = static_cast<int>(channels.size());
  out.frames = frames;
  out.samples = std::move(room);
  for (std::size_t c = 0; c < channels.size(); ++c) {
    std::int16_t* samples = out.samples.data() + c * frames;
    std::visit(
        [&](const auto& values) {
          if (values.empty())
            std::fill(samples, samples + frames, std::int16_t{0});
          else
            scale_samples(values.data() + offset, frames, scale, samples);
        },
        channels[c]);
  }
  return out;
}

std::variant<reverberation, failure> reverberate_channels(sound speech, const sound& response,
                                                          const conversion_settings& settings,
                                                          int channels, plan_cache* plans) {
  const std::size_t frames = speech.frames();
  if (frames == 0 || response.frames() == 0) {
    reverberation silent;
    silent.channels = channels;
    silent.frames = frames;
    silent.samples.assign(static_cast<std::size_t>(channels) * frames, 0);
    return silent;
  }
  const std::size_t offset = settings.align ? direct_path_offset(response) : 0;
  const double speech_level = settings.level == level_rule::speech ? rms_level(speech) : 0.0;

  std::vector<convolution> convolutions;
  for (int c = 0; c < channels; ++c) {
    const channel_pair pair{speech.channels == 1 ? 0 : c, response.channels == 1 ? 0 : c};
    convolutions.push_back(convolve_channel(speech, response, pair, plans));
  }
  const double peak = common_peak(convolutions);
  sample_scale scale = peak_scale(peak);
  double lowered_db = 0;
  if (settings.level == level_rule::speech) {
    const level_gain gain =
        speech_level_gain(speech_level, written_level(convolutions, offset, frames), peak);
    scale = gain.scale;
    lowered_db = gain.lowered_db;
  }
  reverberation out = scale_channels(convolutions, frames, offset, scale,
                                     room_for_output(speech, convolutions.size() * frames));
  out.gain_lowered_db = lowered_db;
  return out;
}

std::string channel_mismatch_detail(int speech_channels, int response_channels) {
  return "the speech has " + std::to_string(speech_channels) + " channels and the response " +
         std::to_string(response_channels) +
         ": one of them must be mono, or both must have as many channels";
}

}  // namespace

int paired_channels(int speech_channels, int response_channels) {
  if (speech_channels < 1 || response_channels < 1) return 0;
  if (speech_channels == 1) return response_channels;
  if (response_channels == 1 || response_channels == speech_channels) return speech_channels;
  return 0;
}

std::variant<reverberation, failure> reverberate(sound speech, const sound& response,
                                                 const conversion_settings& settings,
                                                 plan_cache* plans) {
  const int channels = paired_channels(speech.channels, response.channels);
  if (channels == 0)
    return failure{failure_kind::channel_mismatch,
                   file_role::response,
                   {},
                   0,
                   channel_mismatch_detail(speech.channels, response.channels)};
  if (speech.frames() + response.frames() > max_convolution_samples + 1)
    return failure{failure_kind::input_too_long, file_role::response, {}, 0, {}};
  try {
    return reverberate_channels(std::move(speech), response, settings, channels, plans);
  } catch (const std::bad_alloc&) {
    return failure{failure_kind::out_of_memory, file_role::output, {}, 0, {}};
  }
}

}  // namespace tivorna
