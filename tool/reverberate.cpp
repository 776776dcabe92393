#include "reverberate.h"

#include <algorithm>

#include "full_scale.h"
#include "large_vector.h"
#include "spectral/spectral.h"

namespace tivorna {

namespace {

bool is_silent(const std::vector<std::int16_t>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; });
}

std::vector<double> to_values(const std::vector<std::int16_t>& samples) {
  return {samples.begin(), samples.end()};
}

std::vector<std::int16_t> reverberate_in_one_transform(const std::vector<std::int16_t>& speech,
                                                       const std::vector<std::int16_t>& response) {
  const std::vector<double> x = to_values(speech);
  const std::vector<double> h = to_values(response);
  const std::vector<double> full = spectral::fft_convolve(x.data(), static_cast<int>(x.size()),
                                                          h.data(), static_cast<int>(h.size()));
  return full_scale_samples(full.data(), x.size() + h.size() - 1, x.size());
}

// The convolution grows over the speech's values in one array: 8 bytes a sample, and the
// 16-bit speech is released before the work starts.
std::vector<std::int16_t> reverberate_by_blocks(std::vector<std::int16_t> speech,
                                                const std::vector<std::int16_t>& response) {
  const std::size_t speech_count = speech.size();
  const std::size_t full_count = speech_count + response.size() - 1;
  std::vector<double> values;
  reserve_large(values, full_count);
  values.assign(speech.begin(), speech.end());
  values.resize(full_count);
  std::vector<std::int16_t>().swap(speech);
  const std::vector<double> h = to_values(response);
  spectral::fft_convolve_in_place(values.data(), static_cast<int>(speech_count), h.data(),
                                  static_cast<int>(h.size()));
  return full_scale_samples(values.data(), full_count, speech_count);
}

}  // namespace

std::vector<std::int16_t> reverberate(std::vector<std::int16_t> speech,
                                      const std::vector<std::int16_t>& response) {
  // The exact convolution of silence is zero everywhere; the transform would leave rounding
  // residue there and the scaling would blow it up to full scale.
  if (speech.empty() || is_silent(speech) || is_silent(response))
    return std::vector<std::int16_t>(speech.size(), 0);
  if (speech.size() + response.size() - 1 <= single_transform_samples)
    return reverberate_in_one_transform(speech, response);
  return reverberate_by_blocks(std::move(speech), response);
}

}  // namespace tivorna
