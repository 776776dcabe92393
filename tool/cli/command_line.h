// The command line as the user typed it, parsed into what to do.
#ifndef TIVORNA_CLI_COMMAND_LINE_H
#define TIVORNA_CLI_COMMAND_LINE_H

#include <cstddef>
#include <string>
#include <vector>

#include "batch/batch_request.h"
#include "convert/file_request.h"

namespace tivorna {

enum class command_kind {
  convert,  // one conversion: speech, response, output
  batch,    // a list of conversions
  help,
  version,
  measure,   // --measure: measure the responses in paths, convert nothing
  usage,     // fewer than three paths: the usage line, as it always was
  simulate,  // a pool of simulated rooms (--simulate N --out DIR)
  refused,   // an unknown option or a bad value: error says which
};

struct command {
  command_kind kind = command_kind::usage;
  // The settings (threads 0 when --threads is not given), the rate of raw inputs and the recipe;
  // for a single run the paths too, for a batch what every line starts from.
  file_request request;
  bool keep_plans = true;  // false with --no-plan-cache
  std::vector<std::string> paths;
  // Arguments after the third path that look like options: ignored, as every argument there
  // always was, but said.
  std::vector<std::string> ignored;
  batch_options batch;  // for a batch: the list and how to run it
  std::string error;
  // ---- simulated rooms: what the room options gave, and a pool's count and folder ----
  struct room_options_given {
    bool sides[3] = {false, false, false};
    int walls = 0;  // of --rt60, --absorption, --reflection
  } rooms_given;
  int pool_count = 0;  // --simulate N; 0: no pool
  std::string pool_directory;
  // ---- end of simulated rooms ----
};

// Options come first and begin with "--" (-h is --help); "--" ends them, and so does the first
// argument that is not one. Each option of the table is taken by its row's parser; an option with
// a value may be given once. Paths after the third are ignored, as they always were.
command parse_command_line(int argc, const char* const* argv);

}  // namespace tivorna

#endif
