// Audio files through libsndfile: WAV, FLAC and whatever else it reads, in and out.
#ifndef TIVORNA_IO_AUDIO_FILE_H
#define TIVORNA_IO_AUDIO_FILE_H

#include <sndfile.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "formats.h"
#include "sound.h"

namespace tivorna {

struct sndfile_closer {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using sndfile_ptr = std::unique_ptr<SNDFILE, sndfile_closer>;

// Bytes in memory read as an audio file, as the fuzzer feeds them. bytes must outlive the input.
struct memory_bytes {
  const std::string* bytes;
  sf_count_t position = 0;
};

// A stream's bytes, read whole, and the reading position in them.
struct held_bytes {
  std::string bytes;
  memory_bytes source{&bytes};
};

// An audio file opened for reading: its header has been read, its samples not yet.
struct audio_input {
  std::unique_ptr<held_bytes> held;  // a pipe's bytes, which the file reads; it outlives file
  sndfile_ptr file;
  SF_INFO info{};
  std::string error;  // libsndfile's words when it could not be opened
};

// A regular file is read where it is. Anything else (a pipe made with mkfifo, a device) is read
// once to its end into memory and decoded from there: a decoder reads a header more than once
// and seeks to learn a stream's length, which a pipe does not allow.
audio_input open_audio(const std::string& path);

// Whether a file of this libsndfile format holds samples of 16 bits or fewer, which the
// conversion keeps as 16-bit samples rather than doubles.
bool is_sixteen_bits_or_fewer(int format);

audio_input open_audio_in_memory(memory_bytes& source);

struct audio_read {
  sound samples;
  bool too_long = false;  // more than max_frames frames: samples is then empty
  std::string error;      // libsndfile's words for a failed read
  std::string warning;    // e.g. a data chunk shorter than its header claims
};

// Every frame, at most max_frames, channel after channel; a stream whose header gives no length
// is read to its end. 16-bit and narrower PCM is taken as
// 16-bit samples; everything else at its full precision, as doubles in 16-bit steps.
audio_read read_audio(audio_input& input, std::size_t max_frames);

// Whether a 16-bit WAV or FLAC file may be written at this rate (FLAC holds at most 655350 Hz).
bool holds_rate(container kind, int rate);

// Writes samples (channel after channel, frames each) as a 16-bit WAV or FLAC file into the
// file already created and open as output. Returns libsndfile's words for a failure, or "".
std::string write_audio(std::FILE* output, container kind, int rate, int channels,
                        std::size_t frames, const std::int16_t* samples);

}  // namespace tivorna

#endif
