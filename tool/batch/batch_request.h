// What a batch is asked to do: the list, how to run it, and the settings of every line.
#ifndef TIVORNA_BATCH_BATCH_REQUEST_H
#define TIVORNA_BATCH_BATCH_REQUEST_H

#include <cstddef>
#include <string>

#include "core/reverberate.h"

namespace tivorna {

enum class progress_mode { automatic, shown, hidden };

struct batch_request {
  std::string list;  // the list's path, or "-" for standard input
  conversion_settings settings;
  int rate = 0;  // the rate of raw inputs; 0 when none was given
  int jobs = 0;  // 0: as many as the cores this process may use
  bool skip_existing = false;
  int shard = 1;  // this process takes the lines at positions shard - 1 modulo shards
  int shards = 1;
  progress_mode progress = progress_mode::automatic;
  std::size_t memory_budget = 0;  // bytes; 0: half of the physical memory
};

}  // namespace tivorna

#endif
