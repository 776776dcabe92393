/*
 * Formats the noise report as text, a fixed header and tab-separated rows, and leaves the writing
 * to the caller.
 */
#include "scenes/noise_report.h"

#include <charconv>

namespace tivorna {

namespace {

// to_chars without a precision gives the shortest text that reads back as the same double, far
// below 64 characters, so its error code is not consulted.
std::string number(double value) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

}  // namespace

std::string_view noise_report_header() {
  return "output\tindex\tnoise\tkind\tresponse\tstart\toffset\tsnr_db\tgain\n";
}

std::string noise_report_lines(std::string_view output, const std::vector<drawn_noise>& scene) {
  std::string text;
  for (const drawn_noise& n : scene) {
    text.append(output);
    // The order of these fields must match noise_report_header.
    text += '\t' + std::to_string(n.index) + '\t' + n.noise + '\t' +
            std::string(kind_word(n.kind)) + '\t' + n.response + '\t' + std::to_string(n.start) +
            '\t' + std::to_string(n.offset) + '\t' + number(n.snr_db) + '\t' + number(n.gain) +
            '\n';
  }
  return text;
}

}  // namespace tivorna
