// The speech as heard through the room: the conversion as a pipeline of stages, from the samples
// read to the 16-bit samples to write.
#ifndef TIVORNA_CORE_REVERBERATE_H
#define TIVORNA_CORE_REVERBERATE_H

#include <cstdint>
#include <variant>
#include <vector>

#include "core/convolution.h"
#include "core/failure.h"
#include "core/level_rule.h"
#include "core/plan_cache.h"
#include "core/plan_files.h"
#include "io/sound.h"

namespace tivorna {

struct conversion_settings {
  bool align = false;  // start the output at the response's direct path, not its first sample
  level_rule level = level_rule::peak;
  int threads = 1;         // the threads one conversion may use: the same bytes at every count
  plan_folder kept_plans;  // where plans are kept between runs, when none are shared in memory
};

struct reverberation {
  int channels = 1;
  std::size_t frames = 0;             // as many as the speech holds
  std::vector<std::int16_t> samples;  // channel after channel
  double gain_lowered_db = 0;         // how far the speech level's gain was lowered to fit 32767
};

// The stages, in order: convolve every channel (convolve_every_channel), then the stages that
// work on the convolutions, the level rule (apply_level_rule, one scale for all channels taken
// over the whole convolution, the cut-off tail included) and truncation toward zero
// (truncated_window); each written sample lies in -32767 .. 32767. A silent channel pair gives
// silence. The speech is taken over so that its memory can go once it has been converted. Fails
// on a channel pairing that does not fit, a channel longer than max_convolution_samples, or a
// lack of memory.
std::variant<reverberation, failure> reverberate(sound speech, const sound& response,
                                                 const conversion_settings& settings = {},
                                                 plan_cache* plans = nullptr);

}  // namespace tivorna

#endif
