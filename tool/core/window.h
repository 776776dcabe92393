// The last stage on the values: the window of every channel scaled and truncated to 16 bits.
#ifndef TIVORNA_CORE_WINDOW_H
#define TIVORNA_CORE_WINDOW_H

#include <cstdint>
#include <vector>

#include "core/convolution.h"
#include "core/full_scale.h"

namespace tivorna {

// room takes the samples, channel after channel, and is resized to fit them: a caller that has
// an array of that size to spare (the speech's, once convolved) saves fresh pages. Each sample is
// scaled on its own, in pieces shared by the team.
std::vector<std::int16_t> truncated_window(const convolved_channels& y, const sample_scale& scale,
                                           std::vector<std::int16_t> room,
                                           spectral::thread_team& team);

}  // namespace tivorna

#endif
