// The cosines and sines of every distinct twiddle angle of one transform length, computed bare.
#ifndef BENCH_DISTINCT_ANGLES_H
#define BENCH_DISTINCT_ANGLES_H

#include <cmath>

namespace bench {

// Stage s's butterflies span 2^(s+1) elements and take the angle i * (2 pi / span) from the
// absolute index i, as the transform does. The last stage brings size/2 angles; an earlier stage
// brings new ones only for butterflies in the upper half of the array (a lower-half angle equals
// one of a later stage to the bit). The sum keeps the calls from being optimised away.
inline double sum_of_distinct_twiddles(int size) {
  const double two_pi = 8.0 * std::atan(1.0);
  double sum = 0.0;
  const double last_step = two_pi / static_cast<double>(size);
  for (int i = 0; i < size / 2; ++i) {
    const double theta = static_cast<double>(i) * last_step;
    sum += std::cos(theta) - std::sin(theta);
  }
  for (int span = 2; span < size; span *= 2) {
    const double step = two_pi / static_cast<double>(span);
    for (int block = size / 2; block < size; block += span)
      for (int i = block; i < block + span / 2; ++i) {
        const double theta = static_cast<double>(i) * step;
        sum += std::cos(theta) - std::sin(theta);
      }
  }
  return sum;
}

// How many angles sum_of_distinct_twiddles evaluates: size/2 + (log2(size) - 1) * size/4.
inline long long distinct_angle_count(int size) {
  long long count = size / 2;
  for (int span = 2; span < size; span *= 2) count += size / 4;
  return count;
}

}  // namespace bench

#endif
