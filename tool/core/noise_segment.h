// The noise as it meets the speech: a segment of the speech's length, looped where the noise is
// shorter, from a chosen start.
#ifndef TIVORNA_CORE_NOISE_SEGMENT_H
#define TIVORNA_CORE_NOISE_SEGMENT_H

#include <cstddef>

#include "io/sound.h"

namespace tivorna {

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

}  // namespace tivorna

#endif
