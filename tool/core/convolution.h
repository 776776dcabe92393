// The first stage on the samples: every output channel's full linear convolution, and the window
// of it that the output holds.
#ifndef TIVORNA_CORE_CONVOLUTION_H
#define TIVORNA_CORE_CONVOLUTION_H

#include <cstddef>
#include <limits>
#include <variant>
#include <vector>

#include "core/plan_cache.h"
#include "core/plan_source.h"
#include "io/large_vector.h"
#include "io/sound.h"

namespace tivorna {

// Declared only (core/fast_response.h): the fast arithmetic's header is read where it is used.
class fast_response;

// The longest full convolution (speech + response - 1 samples) of one channel: counts are 32-bit.
inline constexpr std::size_t max_convolution_samples = std::numeric_limits<int>::max();

// Up to this length the convolution is one transform, whose results are fixed to the bit; longer
// ones go block by block.
inline constexpr std::size_t single_transform_samples = std::size_t{1} << 20;

// One channel's full convolution; empty where it is exactly zero. Long 16-bit channels go block
// by block into floats: half the memory and half the traffic of doubles. A float adds at most
// 2^-24 of a value's magnitude (0.002 of a unit at full scale) and, where the block path's two
// streams meet, 2^-24 of the first stream's part: that passes a unit only where the part is some
// 460 times the peak of the whole convolution.
// The floats are written in full by the block convolution before they are read.
using block_floats = std::vector<float, uninitialised_allocator<float>>;
using convolution = std::variant<std::vector<double>, block_floats>;

bool is_silent(const convolution& c);

// What the stages after convolving work on: the values of every output channel, of which the
// output holds frames from window_start on (the rest counts for the peak).
struct convolved_channels {
  std::vector<convolution> channels;
  std::size_t frames = 0;
  std::size_t window_start = 0;
  // With the fast arithmetic, the largest distance any value may lie from the exact
  // convolution (the fast convolver's bound); 0 where every channel took the exact paths.
  double fast_error_bound = 0;
};

// How to convolve: the exact paths, or the fast arithmetic, with the response's convolvers kept
// beforehand where given (they must be made from the same response).
// The exact paths give the same bits whatever the rest says: their plans come from plans where
// one is given, else from kept_plans (kept between runs by a front end), else are made
// here, and they run on the team (one thread where none is given).
struct convolution_method {
  bool fast = false;
  const fast_response* kept = nullptr;
  const plan_source* kept_plans = nullptr;
  spectral::thread_team* team = nullptr;
};

// The channel count the pairing gives, or 0 when the counts do not fit together: a mono side is
// shared by every channel of the other; otherwise both need as many channels.
int paired_channels(int speech_channels, int response_channels);

// Convolves each channel pair; speech and response have samples and pair (see above). Plans
// come from plans where one is given (the results are the same to the bit), else are made here.
// With method.fast every channel up to fast_transform_samples goes through the fast convolver.
convolved_channels convolve_every_channel(const sound& speech, const sound& response,
                                          std::size_t window_start, plan_cache* plans,
                                          const convolution_method& method = {});

// The same through the block convolution at every length (within one unit of the exact
// convolution once scaled, as long inputs are): for a short response, transforms sized to it
// instead of one of the whole length, and no plan of that length to make.
convolved_channels convolve_every_channel_by_blocks(const sound& speech, const sound& response,
                                                    std::size_t window_start);

}  // namespace tivorna

#endif
