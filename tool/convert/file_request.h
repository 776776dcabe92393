// What one conversion of files is asked to do, and what became of it: the words every front end
// fills in and reads back.
#ifndef TIVORNA_CONVERT_FILE_REQUEST_H
#define TIVORNA_CONVERT_FILE_REQUEST_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/reverberate.h"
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

// The path the request gives a file of this role (the output's for the output).
const std::string& path_of(const file_request& request, file_role role);

struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

}  // namespace tivorna

#endif
