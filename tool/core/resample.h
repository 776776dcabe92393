// A response or a noise brought to the speech's rate.
#ifndef TIVORNA_CORE_RESAMPLE_H
#define TIVORNA_CORE_RESAMPLE_H

#include <cstddef>
#include <string>
#include <variant>

#include "io/sound.h"

namespace tivorna {

// round(frames * to_rate / from_rate), halves up, in exact integer arithmetic; rates >= 1.
std::size_t resampled_frames(std::size_t frames, int from_rate, int to_rate);

// Each channel through libsoxr's soxr_oneshot on its samples in 16-bit steps, as doubles: very
// high quality (SOXR_VHQ), linear phase, double-precision arithmetic, one thread; the first
// resampled_frames(...) of what it returns (zeros after the end, should it return fewer). The
// result holds doubles at to_rate. Fails with libsoxr's words.
std::variant<sound, std::string> resample(const sound& s, int to_rate);

}  // namespace tivorna

#endif
