// Audio files for the tests, written and read through libsndfile.
#ifndef TIVORNA_TESTS_SUPPORT_AUDIO_SUPPORT_H
#define TIVORNA_TESTS_SUPPORT_AUDIO_SUPPORT_H

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct audio_contents {
  int rate = 0;
  int channels = 0;
  int format = 0;
  std::vector<std::int16_t> frames;  // interleaved, as read with sf_readf_short
};

// Writes interleaved frames of 16-bit samples; format is e.g. SF_FORMAT_WAV | SF_FORMAT_PCM_16.
void write_audio(const std::string& path, int format, int rate, int channels,
                 const std::vector<std::int16_t>& frames);

// Writes interleaved frames given as doubles in [-1, 1), for 24- and 32-bit and float files;
// each value must be one the format holds exactly.
void write_audio_values(const std::string& path, int format, int rate, int channels,
                        const std::vector<double>& frames);

audio_contents read_audio(const std::string& path);

// Interleaves channels given one after another.
std::vector<std::int16_t> interleave(const std::vector<std::vector<std::int16_t>>& channels);

// One channel of interleaved frames.
std::vector<std::int16_t> channel_of(const std::vector<std::int16_t>& frames, int channels,
                                     int channel);

}  // namespace test_support

#endif
