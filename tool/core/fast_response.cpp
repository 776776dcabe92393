/*
 * Builds one fast convolver per channel, in channel order, so that a channel's number is its index
 * in the list.
 */
#include "core/fast_response.h"

namespace tivorna {

spectral::fast_convolver fast_channel(const sound& response, int channel) {
  const int frames = static_cast<int>(response.frames());
  // 16-bit samples are read in place, channel c starting at c * frames; other types go through a
  // copy in doubles.
  if (const auto* samples = std::get_if<std::vector<std::int16_t>>(&response.samples))
    return spectral::fast_convolver(
        samples->data() + static_cast<std::size_t>(channel) * response.frames(), frames);
  const std::vector<double> values = channel_values(response, channel);
  return spectral::fast_convolver(values.data(), frames);
}

fast_response::fast_response(const sound& response) : frames_(response.frames()) {
  for (int c = 0; c < response.channels; ++c) channels_.push_back(fast_channel(response, c));
}

}  // namespace tivorna
