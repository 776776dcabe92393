// Where a room's direct path arrives in its impulse response.
#ifndef TIVORNA_CORE_DIRECT_PATH_H
#define TIVORNA_CORE_DIRECT_PATH_H

#include <cstddef>

#include "io/sound.h"

namespace tivorna {

// The first index of the largest magnitude in each channel, the earliest over the channels, so
// that the delays between channels stay; 0 for a silent or empty response.
std::size_t direct_path_index(const sound& response);

}  // namespace tivorna

#endif
