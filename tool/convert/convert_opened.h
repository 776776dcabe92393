// One conversion of inputs already opened into outputs already opened: read, convert, write. It
// prints nothing; what went wrong comes back as values, in the order it happened.
#ifndef TIVORNA_CONVERT_CONVERT_OPENED_H
#define TIVORNA_CONVERT_CONVERT_OPENED_H

#include <cstdio>

#include "convert/file_request.h"
#include "core/plan_cache.h"
#include "io/audio_file.h"
#include "io/formats.h"

namespace tivorna {

// An input as opened: a raw stream, or an audio file with its header read.
struct input_source {
  container kind = container::raw;
  file_ptr raw;
  audio_input audio;
};

// The steps after opening: read both inputs, convert, write into output (raw, or the audio
// container given, which needs a file descriptor). The output is not closed.
file_report convert_opened(const file_request& request, input_source& speech,
                           input_source& response, std::FILE* output, plan_cache* plans = nullptr);

// The same with the request's noise (opened, where it has one) and early target (its output).
struct opened_files {
  input_source speech;
  input_source response;
  input_source noise;
  std::FILE* output = nullptr;
  std::FILE* early = nullptr;
  std::FILE* reverberant = nullptr;  // --reverberant's file, where there is one
  std::FILE* noise_out = nullptr;    // --noise-out's
};
file_report convert_opened(const file_request& request, opened_files& files,
                           plan_cache* plans = nullptr);

// An input (the response, a noise) at another rate than the conversion's (the speech's, or the
// output rate asked), brought to to_rate where the request says so (--resample, --output-rate);
// refused otherwise. A raw input takes the rate given, else the speech's.
std::optional<failure> to_speech_rate(const file_request& request, file_role role, sound& input,
                                      int speech_rate, int to_rate);

}  // namespace tivorna

#endif
