// Audio files through libsndfile: WAV, FLAC and whatever else it reads, in and out.
#ifndef TIVORNA_IO_AUDIO_FILE_H
#define TIVORNA_IO_AUDIO_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "io/formats.h"
#include "io/io_failure.h"
#include "io/sound.h"

namespace tivorna {

// What libsndfile holds of an open file; it stays inside this room.
struct audio_handle;
struct audio_handle_closer {
  void operator()(audio_handle* handle) const;
};

// What the header says, before any sample is read.
struct audio_header {
  std::int64_t frames = 0;  // a claim: the file may hold fewer
  int channels = 0;
  int rate = 0;
  bool sixteen_bits_or_fewer = false;  // kept as 16-bit samples rather than doubles
};

// An audio file opened for reading: its header has been read, its samples not yet.
struct audio_input {
  std::unique_ptr<audio_handle, audio_handle_closer> handle;  // null when it could not be opened
  audio_header header;
  io_status failure;  // why it could not be opened
};

// A regular file is read where it is. Anything else (a pipe made with mkfifo, a device) is read
// once to its end into memory and decoded from there: a decoder reads a header more than once
// and seeks to learn a stream's length, which a pipe does not allow.
audio_input open_audio(const std::string& path);

// Bytes in memory read as an audio file, as the fuzzer feeds them. bytes must outlive the input.
struct memory_bytes {
  const std::string* bytes;
  std::int64_t position = 0;
};
audio_input open_audio_in_memory(memory_bytes& source);

struct audio_read {
  sound samples;
  bool too_long = false;  // more than max_frames frames: samples is then empty
  io_status failure;      // a failed read, or a sample the conversion cannot take
  // The header claims more frames than the file holds (a data chunk cut short): the frames it
  // holds were read.
  bool shorter_than_header = false;
};

// Every frame, at most max_frames, channel after channel; a stream whose header gives no length
// is read to its end. 16-bit and narrower PCM is taken as
// 16-bit samples; everything else at its full precision, as doubles in 16-bit steps.
audio_read read_audio(audio_input& input, std::size_t max_frames);

// Whether a 16-bit WAV or FLAC file may be written at this rate (FLAC holds at most 655350 Hz).
bool holds_rate(container kind, int rate);

// Writes samples (channel after channel, frames each) as a 16-bit WAV or FLAC file into the
// file already created and open as output.
io_status write_audio(std::FILE* output, container kind, int rate, int channels, std::size_t frames,
                      const std::int16_t* samples);

}  // namespace tivorna

#endif
