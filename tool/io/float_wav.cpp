#include "io/float_wav.h"

#include <sndfile.h>

#include <algorithm>
#include <vector>

namespace tivorna {

std::string write_float_wav(const std::string& path, int rate, int channels, std::int64_t frames,
                            const double* samples) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  if (sf_format_check(&info) == SF_FALSE) return "no such audio format for these channels";
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return sf_strerror(nullptr);
  // The PEAK chunk holds the time of writing: without it the same samples give the same bytes.
  sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  // libsndfile takes frames interleaved: a few thousand at a time.
  constexpr std::int64_t chunk = 4096;
  std::vector<float> interleaved(static_cast<std::size_t>(chunk) * channels);
  std::string error;
  for (std::int64_t first = 0; first < frames && error.empty(); first += chunk) {
    const std::int64_t n = std::min(chunk, frames - first);
    for (std::int64_t f = 0; f < n; ++f)
      for (int c = 0; c < channels; ++c)
        interleaved[static_cast<std::size_t>(f * channels + c)] =
            static_cast<float>(samples[static_cast<std::size_t>(c * frames + first + f)]);
    if (sf_writef_float(file, interleaved.data(), n) != n) error = sf_strerror(file);
  }
  if (const int closed = sf_close(file); closed != 0 && error.empty())
    error = sf_error_number(closed);
  return error;
}

}  // namespace tivorna
