// The speech as heard through the room: the conversion as a pipeline of stages, from the samples
// read to the 16-bit samples to write.
#ifndef TIVORNA_CORE_REVERBERATE_H
#define TIVORNA_CORE_REVERBERATE_H

#include <cstdint>
#include <variant>
#include <vector>

#include "core/convolution.h"
#include "core/failure.h"
#include "core/levels.h"
#include "core/plan_cache.h"
#include "core/plan_source.h"
#include "core/window_stage.h"
#include "io/sound.h"

namespace tivorna {

class fast_rooms;

struct conversion_settings {
  bool align = false;  // start the output at the response's direct path, not its first sample
  level_rule level = level_rule::peak;
  // The fast arithmetic: every written sample within one unit of the exact integer convolution
  // mixed and scaled by the same rules, not the defined bits.
  bool fast = false;
  int threads = 1;           // the threads one conversion may use: the same bytes at every count
  plan_source kept_plans{};  // where plans come from when none are shared in memory
  // Where the fast arithmetic's rooms are kept between conversions (a batch's), or none.
  fast_rooms* rooms = nullptr;
};

// What a conversion adds to the reverberant speech, beyond the settings: a noise at a ratio
// and the early-reverberation target.
struct augmentation {
  const sound* noise = nullptr;  // none: no noise; else mono or as many channels as the output
  double snr_db = 0;
  std::size_t noise_start = 0;  // the noise segment's first sample, below the noise's frames
  bool early = false;           // also make the early target (see early_target.h)
  int rate = 0;                 // the speech's rate, which the early window needs
  // A stage of a room above core (see window_stage.h), or none; the exact paths convolve with it.
  window_stage* stage = nullptr;
};

struct reverberation {
  int channels = 1;
  std::size_t frames = 0;             // as many as the speech holds
  std::vector<std::int16_t> samples;  // channel after channel
  double gain_lowered_db = 0;         // how far the speech level's gain was lowered to fit 32767
  std::vector<std::int16_t> early;    // the early target, laid out as samples; empty without
  double early_lowered_db = 0;        // how far the shared scale was lowered for the early target
  double scale = 0;                   // the factor from the convolution to the samples
  double noise_gain = 0;              // g, 0 without a noise
  std::size_t direct_path = 0;        // the response's direct path (see direct_path_index)
  // How far, in output units, a written sample may lie from the exact result by the default
  // arithmetic's own rounding (see estimated_error); 0 off its one transform.
  double error_units = 0;
  sample_scale written_scale;  // the scale every file was written at
};

// The stages, in order: convolve every channel (convolve_every_channel), then the stages that
// work on the convolutions, the level rule (apply_level_rule, one scale for all channels taken
// over the whole convolution, the cut-off tail included) and truncation toward zero
// (truncated_window); each written sample lies in -32767 .. 32767. A silent channel pair gives
// silence. The speech is taken over so that its memory can go once it has been converted. Fails
// on a channel pairing that does not fit, a channel longer than max_convolution_samples, or a
// lack of memory. With extras, the noise is added after convolving (add_noise), so that the level
// rule applies to the mix, and the early target is made beside the output at the scale they
// share (scale_shared_with); a noise whose channels do not fit the output's is a failure too.
// With settings.fast (and no room's stage) the convolution takes the fast arithmetic, its
// response's convolvers from kept where given (made from this response), and the noise's gain,
// the level and the early target's share come from the fast mix (see fast_recipe.h); where its
// bound cannot promise one unit for the mix as written, the exact paths convolve again and the
// whole recipe follows them.
std::variant<reverberation, failure> reverberate(sound speech, const sound& response,
                                                 const conversion_settings& settings = {},
                                                 plan_cache* plans = nullptr,
                                                 const augmentation& extras = {},
                                                 const fast_response* kept = nullptr);

}  // namespace tivorna

#endif
