// What a batch is asked to do: the list, how to run it, and the request every line starts from.
#ifndef TIVORNA_BATCH_BATCH_REQUEST_H
#define TIVORNA_BATCH_BATCH_REQUEST_H

#include <cstddef>
#include <string>

#include "convert/file_request.h"

namespace tivorna {

enum class progress_mode { automatic, shown, hidden };

// How the batch runs: what only a batch has.
struct batch_options {
  std::string list;  // the list's path, or "-" for standard input
  int jobs = 0;      // 0: as many as the cores this process may use
  bool skip_existing = false;
  int shard = 1;  // this process takes the lines at positions shard - 1 modulo shards
  int shards = 1;
  progress_mode progress = progress_mode::automatic;
  std::size_t memory_budget = 0;  // bytes; 0: half of the physical memory
};

struct batch_request : batch_options {
  // The settings, the rate of raw inputs and the recipe of every line, its paths empty; a line's
  // own fields override the recipe's (see recipe_overrides). settings.threads 0: one a line.
  file_request base;
};

// The request of one line: the base with the line's paths and its recipe's fields.
file_request line_request(const file_request& base, std::string speech, std::string response,
                          std::string output, const recipe_overrides& own);

}  // namespace tivorna

#endif
