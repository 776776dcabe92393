// The command line as the user typed it, parsed into what to do.
#ifndef TIVORNA_CLI_COMMAND_LINE_H
#define TIVORNA_CLI_COMMAND_LINE_H

#include <cstddef>
#include <string>
#include <vector>

#include "batch/batch_request.h"
#include "core/reverberate.h"

namespace tivorna {

enum class command_kind {
  convert,  // one conversion: speech, response, output
  batch,    // a list of conversions
  help,
  version,
  usage,    // fewer than three paths: the usage line, as it always was
  refused,  // an unknown option or a bad value: error says which
};

struct command {
  command_kind kind = command_kind::usage;
  conversion_settings settings;
  int rate = 0;            // --rate: the rate of raw inputs; 0 when not given
  int threads = 0;         // --threads: the threads of one conversion; 0 when not given
  bool keep_plans = true;  // false with --no-plan-cache
  recipe_options recipe;
  std::vector<std::string> paths;
  batch_request batch;  // for a batch: the list, how to run it, and the settings above
  std::string error;
};

// Options come first and begin with "--"; "--" ends them, and so does the first argument that
// is not one. Paths after the third are ignored, as they always were.
command parse_command_line(int argc, const char* const* argv);

}  // namespace tivorna

#endif
