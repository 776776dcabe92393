// The output's window: where a room's direct path arrives (where --align starts it) and the last
// stage, every channel's window scaled and truncated to 16 bits.
#ifndef TIVORNA_CORE_WINDOW_H
#define TIVORNA_CORE_WINDOW_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/convolution.h"
#include "core/levels.h"
#include "io/sound.h"

namespace tivorna {

// Where a room's direct path arrives in its impulse response.
// The first index of the largest magnitude in each channel, the earliest over the channels, so
// that the delays between channels stay; 0 for a silent or empty response.
std::size_t direct_path_index(const sound& response);

// The last stage on the values: the window of every channel scaled and truncated to 16 bits.
// room takes the samples, channel after channel, and is resized to fit them: a caller that has
// an array of that size to spare (the speech's, once convolved) saves fresh pages. Each sample is
// scaled on its own, in pieces shared by the team.
std::vector<std::int16_t> truncated_window(const convolved_channels& y, const sample_scale& scale,
                                           std::vector<std::int16_t> room,
                                           spectral::thread_team& team);

}  // namespace tivorna

#endif
