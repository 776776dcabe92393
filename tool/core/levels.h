// The stage that chooses how the convolutions become 16-bit samples: by their peak, or at the
// speech's level.
#ifndef TIVORNA_CORE_LEVELS_H
#define TIVORNA_CORE_LEVELS_H

#include "core/convolution.h"
#include "core/full_scale.h"

namespace tivorna {

enum class level_rule {
  peak,    // the largest magnitude of the whole convolution becomes 32767
  speech,  // the output's root-mean-square level is the speech's, short of exceeding 32767
};

struct output_scale {
  sample_scale scale;
  double lowered_db = 0;  // how far the speech level's gain was lowered to fit 32767
};

// The largest magnitude over every channel's values, the window and the cut-off tail alike,
// searched in pieces on the team (the same value whatever the cut).
double common_peak(const convolved_channels& y, spectral::thread_team& team);
double common_peak(const convolved_channels& y);  // on this thread alone

// The mean of the squares of the window's values over all channels together (a silent channel
// counts as zeros), and its square root, the window's root-mean-square level.
double window_power(const convolved_channels& y);
double window_level(const convolved_channels& y);

// With level_rule::speech, speech_rms is the speech's own level (rms_level); else unused.
output_scale apply_level_rule(const convolved_channels& y, level_rule rule, double speech_rms,
                              spectral::thread_team& team);
output_scale apply_level_rule(const convolved_channels& y, level_rule rule,
                              double speech_rms);  // on this thread alone

}  // namespace tivorna

#endif
