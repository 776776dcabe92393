// The default arithmetic's own limit, told to the user: the defined transform takes its angles
// from the absolute index, and where the speech's spectrum dwarfs the response's (a loud DC
// offset, a constant) that rounding, carried from the speech's part of the shared transform into
// the response's spectrum, can outweigh the result itself. The bytes stay as defined; this
// measures how far they may be from the exact convolution.
#ifndef TIVORNA_CORE_ACCURACY_CHECK_H
#define TIVORNA_CORE_ACCURACY_CHECK_H

#include <cstddef>
#include <string>

#include "core/convolution.h"
#include "io/sound.h"

namespace tivorna {

// Positions of the window, spread evenly over it, at which each channel's computed value is
// compared with the exact sum.
inline constexpr std::size_t accuracy_positions = 64;

// The largest distance, in the convolution's own units, that any written value of y may lie
// from the exact convolution of speech and response: exact sums (64-bit integers for 16-bit
// samples, long doubles otherwise) at accuracy_positions positions of each channel's window,
// and from the sampled errors the larger of their largest and their root mean square times
// sqrt(2 ln N), N the values written (what the largest of N errors of that spread reaches).
// 0 where y did not come from the default arithmetic's one transform (the block path and the
// fast arithmetic keep bounds of their own). The cost is accuracy_positions sums of the
// response's length a channel, a fraction of one transform's.
double estimated_error(const sound& speech, const sound& response, const convolved_channels& y);

// The one line said where the estimate, in output units, passes one unit: the figure and the
// option (fast_option: "--fast", or Python's "fast=True") that keeps every sample within one.
bool accuracy_worth_saying(double error_units);
std::string describe_accuracy_limit(double error_units, const std::string& fast_option);

}  // namespace tivorna

#endif
