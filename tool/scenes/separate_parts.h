// The reverberant speech alone and the noises' sum alone, written beside the output at its
// scale, so that a model can be taught to take them apart.
#ifndef TIVORNA_SCENES_SEPARATE_PARTS_H
#define TIVORNA_SCENES_SEPARATE_PARTS_H

#include "core/sample_format.h"
#include "scenes/scene_stage.h"

namespace tivorna {

struct written_parts {
  written_samples reverberant;
  written_samples noise;
};

// Both parts at the output's scale in the output's format (written_window), with the noise's
// samples then kept within one step of the difference (keep_within_one) for the integer
// formats. output holds the output's samples in the same format and layout.
//
// Why truncation leaves output - reverberant - noise in {-1, 0, 1}: write o = a + b for the
// scaled values of the output, the speech and the noises, and e(x) = x - trunc(x), which lies in
// [0, 1) for x >= 0 and in (-1, 0] for x < 0. Then trunc(o) - trunc(a) - trunc(b) =
// e(a) + e(b) - e(o), an integer. Where a and b have one sign, so has o, and e(a) + e(b) - e(o)
// lies in (-1, 2) (or (-2, 1)): 0 or 1 (0 or -1). Where their signs differ, e(a) + e(b) lies in
// (-1, 1) and e(o) in (-1, 1): the sum lies in (-2, 2). The values as computed are o, a and b
// up to roundings (a double's for short outputs, a float's where a long convolution is held in
// floats); a difference of 2 needs all three within those roundings of whole numbers at one
// sample, and there the noise's sample is moved by one toward its neighbour so the bound holds.
written_parts part_samples(const scene_parts& parts, const sample_scale& scale,
                           sample_format format, const written_samples& output,
                           spectral::thread_team& team);

// noise[i] moved by the least whole step that brings output[i] - reverberant[i] - noise[i] into
// -1 .. 1, within the format's range (-largest .. largest). The three hold as many samples; a
// float format is left as it is (nothing is truncated there).
void keep_within_one(const written_samples& output, const written_samples& reverberant,
                     written_samples& noise);

}  // namespace tivorna

#endif
