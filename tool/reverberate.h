// The speech as heard through the room: the convolution, scaled to full scale.
#ifndef TIVORNA_REVERBERATE_H
#define TIVORNA_REVERBERATE_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tivorna {

// The longest full convolution (speech + response - 1 samples): counts are 32-bit.
inline constexpr std::size_t max_convolution_samples = std::numeric_limits<int>::max();

// Up to this length the convolution is one transform, whose results are fixed to the bit; longer
// ones go block by block.
inline constexpr std::size_t single_transform_samples = std::size_t{1} << 20;

// As many samples as the speech holds: the full linear convolution of speech and response,
// divided by its largest magnitude (the cut-off tail included) and scaled to 32767. A silent
// speech or response, or an empty response, gives silence. The speech is taken over so that its
// memory can go once it has been converted.
std::vector<std::int16_t> reverberate(std::vector<std::int16_t> speech,
                                      const std::vector<std::int16_t>& response);

}  // namespace tivorna

#endif
