// 32-bit floating-point WAV files, for responses whose level is their own (simulated rooms).
#ifndef TIVORNA_IO_FLOAT_WAV_H
#define TIVORNA_IO_FLOAT_WAV_H

#include <cstdint>
#include <string>

namespace tivorna {

// Creates or replaces path with frames of channels (given channel after channel, each sample
// rounded to the nearest float). Returns libsndfile's words for a failure, or "".
std::string write_float_wav(const std::string& path, int rate, int channels, std::int64_t frames,
                            const double* samples);

}  // namespace tivorna

#endif
