// The noise: the seeded draws of a conversion, the gain for a ratio, the segment taken from the
// noise and the stage that adds it to the convolutions.
#ifndef TIVORNA_CORE_NOISE_H
#define TIVORNA_CORE_NOISE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/convolution.h"
#include "io/sound.h"

namespace tivorna {

// The random draws of one conversion, fixed by a seed and the output's path: the same bytes on
// every platform, whatever the order or the threads in which conversions run.
// The generator's first state: the 64-bit FNV-1a hash of the seed's 8 bytes, least significant
// first, followed by the path's bytes as written.
std::uint64_t draws_state(std::uint64_t seed, std::string_view output_path);

// SplitMix64 over that state: each draw adds 0x9e3779b97f4a7c15 to the state and returns the
// state mixed by the SplitMix64 finaliser. Draws are taken in a fixed order (the SNR, then the
// noise offset), so one that is not needed changes no other.
class seeded_draws {
 public:
  seeded_draws(std::uint64_t seed, std::string_view output_path)
      : state_(draws_state(seed, output_path)) {}

  std::uint64_t next();

  // low + (high - low) * u, u = the top 53 bits of a draw times 2^-53, in [0, 1): each step
  // a rounded double, so low <= value <= high. Where high - low passes the doubles' range, the
  // width is taken by halves: (low + d * u) + d * u with d = high / 2 - low / 2.
  double uniform(double low, double high);

  // Uniform in 0 .. count - 1 (count >= 1): draws below 2^64 mod count are rejected, so that
  // every value is equally likely, and the rest taken mod count.
  std::uint64_t below(std::uint64_t count);

 private:
  std::uint64_t state_;
};

// The gain that puts a noise at a signal-to-noise ratio against the reverberant speech.
// g = sqrt(Ps / (Pn * 10^(snr_db / 10))), each step a rounded double in that order, with Ps and
// Pn the mean squares of the speech and of the noise as it is added (power, not amplitude:
// hence 10, not 20, and one square root). 0 where either power is 0: silence stays silent, and
// a silent noise adds nothing. May be infinite for a ratio far beyond what doubles hold.
double snr_gain(double speech_power, double noise_power, double snr_db);

// The noise as it meets the speech: a segment of the speech's length, looped where the noise is
// shorter, from a chosen start.
// round(offset_seconds * rate) mod noise_frames, the remainder taken in 0 .. noise_frames - 1
// (a negative offset counts back from the end). The product is one rounded double, rounded half
// away from zero to a whole number; the remainder of that is exact. noise_frames >= 1.
std::size_t noise_start(double offset_seconds, int rate, std::size_t noise_frames);

// True when that product is a double at all: past the doubles' range (1e308 s) it counts no
// sample, and noise_start must not be asked.
bool noise_offset_countable(double offset_seconds, int rate);

// The segment n[i] = noise[(start + i) mod N] of one noise channel, i = 0 .. count - 1.
struct noise_segment {
  const sound* noise;
  int channel;
  std::size_t start;
  std::size_t count;
};

// The sum of n[i]^2 in order of i, each step a rounded double.
double segment_sum_of_squares(const noise_segment& segment);

// values[i] = values[i] + gain * n[i]: the product rounded, then the sum. A float array takes
// the sum rounded to a float.
void add_segment(const noise_segment& segment, double gain, double* values);
void add_segment(const noise_segment& segment, double gain, float* values);

// The stage that adds a noise to the convolutions at a chosen signal-to-noise ratio.
struct noise_mix {
  const sound* noise = nullptr;  // mono (for every channel), or one channel per output channel
  double snr_db = 0;
  std::size_t start = 0;  // the segment's first sample in the noise, below its frame count
};

// The mean of n^2 over the segment of y.frames samples and every noise channel: a mono noise
// is the same on every output channel, so its mean is that of its one channel.
double segment_power(const noise_mix& mix, std::size_t frames);

// The largest magnitude over every channel of the noise: at least that of any segment of it.
double noise_peak(const sound& noise);

// Beyond this the mix could leave the doubles' range (noise samples in 16-bit steps stay below
// 2^15 times a float's largest value, about 10^43).
inline constexpr double largest_noise_gain = 1e250;

// The largest magnitude a mix may reach: half of a float's largest, so that the block path's
// floats hold every sum rounded to them as the one transform's doubles do. A ratio whose mix may
// pass it is out of reach on every path alike.
inline constexpr double largest_mix = 0x1p127;

// y[W] + g * n on every channel, g = snr_gain(window_power(y), segment_power, snr_db); the values
// outside the window (the cut-off tail) stay the convolution's. Returns g; with g = 0 nothing
// changes; where g beyond largest_noise_gain, or max|y| + g * max|n| beyond largest_mix (a ratio
// out of reach), nothing changes and the result is infinite. The noise has frames >= 1 and channels
// that fit (see above).
double add_noise(convolved_channels& y, const noise_mix& mix);

}  // namespace tivorna

#endif
