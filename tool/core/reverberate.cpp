#include "reverberate.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "full_scale.h"
#include "large_vector.h"
#include "spectral/spectral.h"
#include "speech_level.h"

namespace tivorna {

namespace {

// One channel's full convolution; empty where it is exactly zero.
using convolution = std::vector<double>;

convolution convolve_in_one_transform(const std::vector<double>& x, const std::vector<double>& h,
                                      plan_cache* plans) {
  const int x_count = static_cast<int>(x.size());
  const int h_count = static_cast<int>(h.size());
  convolution full;
  if (plans != nullptr) {
    const auto plan = plans->plan_for(spectral::next_pow2(x_count + h_count - 1));
    full = spectral::fft_convolve(*plan, x.data(), x_count, h.data(), h_count);
  } else {
    full = spectral::fft_convolve(x.data(), x_count, h.data(), h_count);
  }
  full.resize(x.size() + h.size() - 1);
  return full;
}

// The convolution grows over the speech's values in one array: 8 bytes a sample.
convolution convolve_by_blocks(convolution values, std::size_t speech_count,
                               const std::vector<double>& h) {
  spectral::fft_convolve_in_place(values.data(), static_cast<int>(speech_count), h.data(),
                                  static_cast<int>(h.size()));
  return values;
}

struct channel_pair {
  int speech;
  int response;
};

// The speech of a mono conversion is released as soon as its values are taken, so that a long
// one needs its 16-bit samples and the doubles of the convolution, not both at once.
convolution convolve_channel(sound& speech, const sound& response, channel_pair pair,
                             bool last_use_of_speech, plan_cache* plans) {
  // The exact convolution of silence is zero everywhere; the transform would leave rounding
  // residue there and the scaling would blow it up to full scale.
  if (channel_is_silent(speech, pair.speech) || channel_is_silent(response, pair.response))
    return {};
  const std::size_t speech_count = speech.frames();
  const std::size_t full_count = speech_count + response.frames() - 1;
  const std::vector<double> h = channel_values(response, pair.response);
  if (full_count <= single_transform_samples)
    return convolve_in_one_transform(channel_values(speech, pair.speech), h, plans);
  convolution values;
  reserve_large(values, full_count);
  values.resize(speech_count);
  copy_channel(speech, pair.speech, values.data());
  if (last_use_of_speech) speech.samples = std::vector<std::int16_t>();
  values.resize(full_count);
  return convolve_by_blocks(std::move(values), speech_count, h);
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
  for (const convolution& c : channels) peak = std::max(peak, peak_abs(c.data(), c.size()));
  return peak;
}

reverberation scale_channels(const std::vector<convolution>& channels, std::size_t frames,
                             std::size_t offset, const sample_scale& scale) {
  reverberation out;
  out.channels = static_cast<int>(channels.size());
  out.frames = frames;
  reserve_large(out.samples, channels.size() * frames);
  out.samples.assign(channels.size() * frames, 0);
  for (std::size_t c = 0; c < channels.size(); ++c) {
    if (channels[c].empty()) continue;
    std::int16_t* samples = out.samples.data() + c * frames;
    const double* values = channels[c].data() + offset;
    for (std::size_t i = 0; i < frames; ++i) samples[i] = scale.sample(values[i]);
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
    convolutions.push_back(convolve_channel(speech, response, pair, channels == 1, plans));
  }
  const double peak = common_peak(convolutions);
  sample_scale scale = peak_scale(peak);
  double lowered_db = 0;
  if (settings.level == level_rule::speech) {
    const level_gain gain = speech_level_gain(speech_level, convolutions, offset, frames, peak);
    scale = gain.scale;
    lowered_db = gain.lowered_db;
  }
  reverberation out = scale_channels(convolutions, frames, offset, scale);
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
