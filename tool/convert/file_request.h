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

#include "convert/recipe.h"
#include "core/failure.h"
#include "core/reverberate.h"
#include "io/formats.h"

namespace tivorna {

struct response_sources;

// One conversion of files: its paths, the pipeline's settings, the rate of raw inputs and the
// recipe. A front end fills in one of these; a batch's lines each start from the same one.
struct file_request {
  std::string speech;
  std::string response;
  std::string output;
  container speech_kind = container::raw;
  container response_kind = container::raw;
  container output_kind = container::raw;
  conversion_settings settings;
  int rate = 0;  // the rate of raw inputs, in frames a second; 0 when none was given
  conversion_recipe recipe;

  // What a response field draws from and the report's measures come from (convert/
  // response_choice.h): loaded once for every conversion of a run; null where none is asked.
  std::shared_ptr<response_sources> sources;
  // The response field as written ("@", "@hall"), where response holds the path it drew; empty
  // where the field was a path.
  std::string response_field;
};

// A request whose formats follow the paths' names.
file_request request_for(std::string speech, std::string response, std::string output,
                         const conversion_settings& settings = {}, int rate = 0);

// The same request for other paths: a batch line's, say.
file_request with_paths(file_request request, std::string speech, std::string response,
                        std::string output);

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
  double error_units = 0;        // see reverberation
  // The room drawn and simulated, where the response was sim:.
  std::optional<simulation_report> simulated;
  std::string noise_rows;  // --noises: the noise report's lines of this output
  bool ok() const { return failures.empty(); }
};

// The path the request gives a file of this role (the output's for the output), and its format.
const std::string& path_of(const file_request& request, file_role role);
container kind_of(const file_request& request, file_role role);

struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

}  // namespace tivorna

#endif
