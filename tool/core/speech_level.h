// The speech-level rule: the output as loud, in root-mean-square terms, as the speech it came
// from, unless that would take a sample past 32767.
#ifndef TIVORNA_CORE_SPEECH_LEVEL_H
#define TIVORNA_CORE_SPEECH_LEVEL_H

#include <cstddef>

#include "core/full_scale.h"
#include "io/sound.h"

namespace tivorna {

// The root-mean-square of every sample of every channel, in 16-bit steps; 0 for no samples.
double rms_level(const sound& s);

struct level_gain {
  sample_scale scale;
  double lowered_db = 0;  // how far the gain was lowered so that the loudest value is 32767
};

// The scale that takes the frames written, of root-mean-square level written_rms over all
// channels together, to the level speech_rms. peak is the largest magnitude of all the
// convolutions: where the gain would take it past 32767, the peak rule is used instead, and
// lowered_db says by how much that lowers the level.
level_gain speech_level_gain(double speech_rms, double written_rms, double peak);

// The sum of the squares of values[0 .. count - 1], in doubles, each step rounded in turn.
template <class T>
double sum_of_squares(const T* values, std::size_t count) {
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += double(values[i]) * double(values[i]);
  return sum;
}

}  // namespace tivorna

#endif
