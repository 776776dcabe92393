/*
 * Takes each channel's loudest sample by magnitude, whatever its sign, and keeps the smallest of
 * their indices.
 */
#include "core/direct_path.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tivorna {

std::size_t direct_path_index(const sound& response) {
  std::size_t offset = response.frames();
  for (int c = 0; c < response.channels; ++c) {
    const std::vector<double> h = channel_values(response, c);
    // The first of equal magnitudes wins: 0, -3, 3 gives index 1.
    const auto loudest = std::max_element(
        h.begin(), h.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    offset = std::min(offset, static_cast<std::size_t>(loudest - h.begin()));
  }
  return offset == response.frames() ? 0 : offset;
}

}  // namespace tivorna
