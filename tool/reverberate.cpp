#include "reverberate.h"

#include <algorithm>

#include "full_scale.h"
#include "spectral/spectral.h"

namespace tivorna {

namespace {

bool is_silent(const std::vector<std::int16_t>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; });
}

std::vector<double> to_values(const std::vector<std::int16_t>& samples) {
  return {samples.begin(), samples.end()};
}

}  // namespace

std::vector<std::int16_t> reverberate(const std::vector<std::int16_t>& speech,
                                      const std::vector<std::int16_t>& response) {
  // The exact convolution of silence is zero everywhere; the transform would leave rounding
  // residue there and the scaling would blow it up to full scale.
  if (speech.empty() || is_silent(speech) || is_silent(response))
    return std::vector<std::int16_t>(speech.size(), 0);

  const std::vector<double> x = to_values(speech);
  const std::vector<double> h = to_values(response);
  const std::vector<double> full = spectral::fft_convolve(x.data(), static_cast<int>(x.size()),
                                                          h.data(), static_cast<int>(h.size()));
  return full_scale_samples(full.data(), x.size() + h.size() - 1, x.size());
}

}  // namespace tivorna
