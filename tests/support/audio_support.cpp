/*
 * Writes and reads sound files through libsndfile, and converts between one vector per channel and
 * interleaved frames. Both writers open their file through one helper, which throws on failure as
 * the reader does, so a null handle is not used. The writers divide by the channel count, which
 * must not be zero.
 */
#include "audio_support.h"

#include <cmath>
#include <stdexcept>

namespace test_support {

namespace {

SNDFILE* open_for_writing(const std::string& path, int format, int rate, int channels) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr)
    throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
  return file;
}

}  // namespace

void write_audio(const std::string& path, int format, int rate, int channels,
                 const std::vector<std::int16_t>& frames) {
  SNDFILE* file = open_for_writing(path, format, rate, channels);
  // The count is in frames, not samples: 6 values in 2 channels make 3 frames, and the division
  // drops a trailing partial frame.
  sf_writef_short(file, frames.data(), static_cast<sf_count_t>(frames.size() / channels));
  sf_close(file);
}

void write_audio_values(const std::string& path, int format, int rate, int channels,
                        const std::vector<double>& frames) {
  // libsndfile scales doubles into PCM by 2^n - 1, not 2^n; whole 32-bit values, which it
  // stores from the top down, keep the samples exactly as given.
  SNDFILE* file = open_for_writing(path, format, rate, channels);
  const sf_count_t count = static_cast<sf_count_t>(frames.size() / channels);
  if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE) {
    sf_writef_double(file, frames.data(), count);
  } else if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT) {
    const std::vector<float> values(frames.begin(), frames.end());
    sf_writef_float(file, values.data(), count);
  } else {
    // For example, 0.5 becomes 1073741824, whose upper 16 bits are 16384, exactly half of 2^15.
    std::vector<int> values(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
      values[i] = static_cast<int>(std::lround(frames[i] * 2147483648.0));
    sf_writef_int(file, values.data(), count);
  }
  sf_close(file);
}

audio_contents read_audio(const std::string& path) {
  // Zeroed because libsndfile wants format 0 when it opens a file with a header for reading.
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr)
    throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
  audio_contents contents{info.samplerate, info.channels, info.format, {}};
  // Sized first, since the read fills existing elements, one per channel in each frame.
  contents.frames.resize(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_short(file, contents.frames.data(), info.frames);
  sf_close(file);
  return contents;
}

// Needs at least one channel, and none shorter than the first: {1, 2} and {3, 4} give 1, 3, 2, 4.
std::vector<std::int16_t> interleave(const std::vector<std::vector<std::int16_t>>& channels) {
  std::vector<std::int16_t> frames;
  for (std::size_t f = 0; f < channels[0].size(); ++f)
    for (const auto& c : channels) frames.push_back(c[f]);
  return frames;
}

// Starts at the channel's zero-based index and steps a frame at a time: channel 1 of 1, 3, 2, 4 in
// stereo is 3, 4.
std::vector<std::int16_t> channel_of(const std::vector<std::int16_t>& frames, int channels,
                                     int channel) {
  std::vector<std::int16_t> one;
  for (std::size_t f = static_cast<std::size_t>(channel); f < frames.size();
       f += static_cast<std::size_t>(channels))
    one.push_back(frames[f]);
  return one;
}

}  // namespace test_support
