// The noise report's words: a header, and a line per noise an output got.
#ifndef TIVORNA_SCENES_NOISE_REPORT_H
#define TIVORNA_SCENES_NOISE_REPORT_H

#include <string>
#include <string_view>
#include <vector>

#include "scenes/scene_draws.h"

namespace tivorna {

// "output\tindex\tnoise\tkind\tresponse\tstart\toffset\tsnr_db\tgain\n".
std::string_view noise_report_header();

// A line per noise of the scene, in its order, tab-separated as the header says: numbers in
// their shortest round-trip form, the response empty for kinds that are not point kinds.
std::string noise_report_lines(std::string_view output, const std::vector<drawn_noise>& scene);

}  // namespace tivorna

#endif
