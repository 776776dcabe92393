// The stage that adds a noise to the convolutions at a chosen signal-to-noise ratio.
#ifndef TIVORNA_CORE_NOISE_H
#define TIVORNA_CORE_NOISE_H

#include <cstddef>

#include "core/convolution.h"
#include "io/sound.h"

namespace tivorna {

struct noise_mix {
  const sound* noise = nullptr;  // mono (for every channel), or one channel per output channel
  double snr_db = 0;
  std::size_t start = 0;  // the segment's first sample in the noise, below its frame count
};

// The mean of n^2 over the segment of y.frames samples and every noise channel: a mono noise
// is the same on every output channel, so its mean is that of its one channel.
double segment_power(const noise_mix& mix, std::size_t frames);

// Beyond this the mix could leave the doubles' range (noise samples in 16-bit steps stay below
// 2^15 times a float's largest value, about 10^43).
inline constexpr double largest_noise_gain = 1e250;

// y[W] + g * n on every channel, g = snr_gain(window_power(y), segment_power, snr_db); the values
// outside the window (the cut-off tail) stay the convolution's. Returns g; with g = 0, or g
// beyond largest_noise_gain (a ratio out of reach), nothing changes. The noise has frames >= 1 and
// channels that fit (see above).
double add_noise(convolved_channels& y, const noise_mix& mix);

}  // namespace tivorna

#endif
