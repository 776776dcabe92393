// One conversion from files to a file: what every front end calls. It prints nothing; what went
// wrong comes back as values, in the order it happened.
#ifndef TIVORNA_CORE_CONVERT_FILES_H
#define TIVORNA_CORE_CONVERT_FILES_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/reverberate.h"
#include "io/audio_file.h"
#include "io/formats.h"

namespace tivorna {

// The noise's signal-to-noise ratio in dB: low itself, or drawn uniformly from low .. high.
struct snr_choice {
  double low = 0;
  double high = 0;
};

// Where the noise segment starts: seconds into the noise (see noise_start), or drawn.
struct noise_offset_choice {
  bool random = false;
  double seconds = 0;
};

struct file_request {
  std::string speech;
  std::string response;
  std::string output;
  container speech_kind = container::raw;
  container response_kind = container::raw;
  container output_kind = container::raw;
  conversion_settings settings;
  int rate = 0;       // the rate of raw inputs, in frames a second; 0 when none was given
  std::string noise;  // empty: no noise
  container noise_kind = container::raw;
  snr_choice snr;
  noise_offset_choice noise_offset;
  std::string early;  // the early target's path; empty: none
  container early_kind = container::raw;
  // Draws (an SNR range, a random offset) come from seeded_draws(seed, output), the SNR's
  // first, taken whether or not it is used, so that neither choice moves the other's draw.
  std::uint64_t seed = 0;
  bool resample = false;  // bring a response or noise at another rate to the speech's
};

// The request's noise and early target, their formats following their names.
void add_noise_input(file_request& request, std::string noise, snr_choice snr,
                     noise_offset_choice offset);
void add_early_target(file_request& request, std::string early);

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
  double gain_lowered_db = 0;     // see reverberation, as the next four
  double early_lowered_db = 0;
  double scale = 0;
  double noise_gain = 0;
  std::size_t direct_path = 0;
  std::optional<double> snr_db;  // the ratio used, where a noise was added
  std::size_t noise_offset = 0;  // the noise segment's start, in the noise's samples
  bool ok() const { return failures.empty(); }
};

// What the output's name and the rate given refuse (a format not written, no rate for an audio
// output, a rate its format can't hold), before any file is touched.
std::optional<failure> refused_output_name(const file_request& request);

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
// The early target, where the request has one, goes into early the same way.
file_report convert_files_into(const file_request& request, file_ptr output,
                               plan_cache* plans = nullptr, file_ptr early = nullptr);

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
};
file_report convert_opened(const file_request& request, opened_files& files,
                           plan_cache* plans = nullptr);

}  // namespace tivorna

#endif
