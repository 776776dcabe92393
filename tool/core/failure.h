// What can go wrong in one conversion, as a value: the core prints nothing, each front end says
// it in its own words (the three-path form keeps its historical messages and statuses).
#ifndef TIVORNA_CORE_FAILURE_H
#define TIVORNA_CORE_FAILURE_H

#include <cstddef>
#include <string>

namespace tivorna {

enum class failure_kind {
  output_is_input,     // the output names an input; no file was touched
  rate_needed,         // an audio output with no rate to give it; no file was touched
  rate_unwritable,     // an audio output of a rate its format can't hold (detail: the rate)
  output_unsupported,  // an output name of a format that is read but not written; nothing touched
  input_unopened,      // a raw input that can't be opened (error: errno)
  input_unreadable,    // an input that can't be read (error: errno) or decoded (detail: why)
  input_too_long,      // more than 2^31 - 1 samples of convolution (a channel's, for audio)
  output_uncreated,    // error: errno
  output_unwritten,    // a failed or short write, or a failed close (error: errno, or detail)
  out_of_memory,       // the conversion's memory could not be had
  channel_mismatch,    // detail: both counts
  rate_mismatch,       // detail: both rates, in words that name no option
  rate_unknown,        // a rate is needed and none is known; detail: what needs it; nothing touched
  outputs_same,        // the early target names the output; no file was touched
  noise_unreachable,   // the mix for the ratio is beyond what the samples' arithmetic holds
  offset_uncountable,  // the noise offset times the rate is beyond what doubles hold
  resample_failed,     // detail: the resampler's words
  room_unsimulated,    // a simulated room (response sim:) could not be made (detail: why)
  internal_fault,      // the transform library refused a call of the conversion's own making
                       // (detail: its words): a fault of this program, never of the inputs
};

enum class file_role { speech, response, output, noise, early };

struct failure {
  failure_kind kind;
  file_role role = file_role::output;
  std::string path;    // the file concerned, where there is one
  int error = 0;       // the system's errno, where it gave one
  std::string detail;  // further words: a decoder's reason, the counts or rates concerned
};

// Something the user should know of a conversion that went on.
struct notice {
  std::string path;
  std::string text;
};

// An input whose header claims more frames than the file holds, of which frames were read.
notice header_claims_more(const std::string& path, std::size_t frames);

}  // namespace tivorna

#endif
