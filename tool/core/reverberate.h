// The speech as heard through the room: each channel's convolution, scaled to 16-bit samples.
#ifndef TIVORNA_CORE_REVERBERATE_H
#define TIVORNA_CORE_REVERBERATE_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <variant>
#include <vector>

#include "core/failure.h"
#include "core/plan_cache.h"
#include "io/sound.h"

namespace tivorna {

// The longest full convolution (speech + response - 1 samples) of one channel: counts are 32-bit.
inline constexpr std::size_t max_convolution_samples = std::numeric_limits<int>::max();

// Up to this length the convolution is one transform, whose results are fixed to the bit; longer
// ones go block by block.
inline constexpr std::size_t single_transform_samples = std::size_t{1} << 20;

enum class level_rule {
  peak,    // the largest magnitude of the whole convolution becomes 32767
  speech,  // the output's root-mean-square level is the speech's, short of exceeding 32767
};

struct conversion_settings {
  bool align = false;  // start the output at the response's direct path, not its first sample
  level_rule level = level_rule::peak;
};

struct reverberation {
  int channels = 1;
  std::size_t frames = 0;             // as many as the speech holds
  std::vector<std::int16_t> samples;  // channel after channel
  double gain_lowered_db = 0;         // how far the speech level's gain was lowered to fit 32767
};

// The full linear convolution of each channel pair (a mono side is shared by every channel of
// the other; otherwise both have as many channels), all channels scaled by one factor taken from
// their common largest magnitude, the cut-off tail included, and truncated toward zero; each
// written sample lies in -32767 .. 32767. A silent channel pair gives silence. The speech is
// taken over so that its memory can go once it has been converted. Fails on a channel pairing
// that does not fit, a channel longer than max_convolution_samples, or a lack of memory. Plans
// come from plans where one is given (the results are the same to the bit), else are made here.
std::variant<reverberation, failure> reverberate(sound speech, const sound& response,
                                                 const conversion_settings& settings = {},
                                                 plan_cache* plans = nullptr);

// The channel count the pairing gives, or 0 when the counts do not fit together.
int paired_channels(int speech_channels, int response_channels);

}  // namespace tivorna

#endif
