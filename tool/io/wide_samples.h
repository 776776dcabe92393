// Files of 24-bit and float samples: raw (s24le, f32le), WAV and FLAC, beside the 16-bit ones of
// raw_samples.h and audio_file.h.
#ifndef TIVORNA_IO_WIDE_SAMPLES_H
#define TIVORNA_IO_WIDE_SAMPLES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "io/formats.h"

namespace tivorna {

// samples hold channels * frames values channel after channel; they are written frame by frame.
// 24-bit values lie in -8388608 .. 8388607.

// Raw: 3 bytes a sample, little-endian two's complement; or a float's 4 bytes, little-endian.
// Return false when a write fails (errno says why).
bool write_raw_s24(std::FILE* output, int channels, std::size_t frames,
                   const std::int32_t* samples);
bool write_raw_f32(std::FILE* output, int channels, std::size_t frames, const float* samples);

// A 24-bit PCM WAV or FLAC file, or a 32-bit float WAV (FLAC holds no float: refused in words),
// into the file already created and open as output; an output that can't seek (a pipe) is
// encoded in memory first. Return libsndfile's words for a failure, or "".
std::string write_audio_s24(std::FILE* output, container kind, int rate, int channels,
                            std::size_t frames, const std::int32_t* samples);
std::string write_audio_f32(std::FILE* output, container kind, int rate, int channels,
                            std::size_t frames, const float* samples);

}  // namespace tivorna

#endif
