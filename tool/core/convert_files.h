// One conversion from files to a file: what every front end calls. It prints nothing; what went
// wrong comes back as values, in the order it happened.
#ifndef TIVORNA_CORE_CONVERT_FILES_H
#define TIVORNA_CORE_CONVERT_FILES_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/reverberate.h"
#include "io/audio_file.h"
#include "io/formats.h"

namespace tivorna {

struct file_request {
  std::string speech;
  std::string response;
  std::string output;
  container speech_kind = container::raw;
  container response_kind = container::raw;
  container output_kind = container::raw;
  conversion_settings settings;
  int rate = 0;  // the rate of raw inputs, in frames a second; 0 when none was given
};

// A request whose formats follow the paths' names.
file_request request_for(std::string speech, std::string response, std::string output,
                         const conversion_settings& settings = {}, int rate = 0);

struct notice {
  std::string path;
  std::string text;
};

struct file_report {
  std::vector<failure> failures;  // empty when the output was written in full
  std::vector<notice> warnings;   // things the user should know of a conversion that went on
  double gain_lowered_db = 0;     // see reverberation
  bool ok() const { return failures.empty(); }
};

// Checks what can be checked from the names, refuses an output that names an input, opens both
// inputs (an input that can't be opened is reported and the other is still tried), then creates
// the output, empty, before anything is read: scripts find it there whatever happens next. Then
// reads, converts and writes; after a failure the output is left empty. Plans come from plans
// where one is given.
file_report convert_files(const file_request& request, plan_cache* plans = nullptr);

struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// The same conversion into an output the caller has created and opened (a temporary file that
// it renames into place once whole, say); request.output is the name the output goes by, in
// the name checks and in failures. output is closed here; a failed close is a failed write.
file_report convert_files_into(const file_request& request, file_ptr output,
                               plan_cache* plans = nullptr);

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

}  // namespace tivorna

#endif
