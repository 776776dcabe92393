// Many conversions from one list, in one process, on every core the process may use.
#ifndef TIVORNA_BATCH_BATCH_H
#define TIVORNA_BATCH_BATCH_H

#include <atomic>
#include <cstddef>

#include "batch/batch_request.h"

namespace tivorna {

enum class batch_end {
  finished,         // every line of this shard was converted, skipped or failed
  list_unreadable,  // nothing was converted
  list_refused,     // nothing was converted; every bad line was named
  disk_full,        // no further line was started once the disk was full
  stopped,          // no further line was started once a stop was asked for
  out_of_memory,    // memory for the list, or for the batch's own state, could not be had
};

struct batch_outcome {
  batch_end end = batch_end::finished;
  int list_error = 0;  // errno, when the list could not be read
  std::size_t converted = 0;
  std::size_t skipped = 0;
  std::size_t failed = 0;
  std::size_t not_started = 0;
  int report_error = 0;  // errno, when the report (--report) could not be written
};

// Checks the whole list first (a bad list is refused, every bad line named, and nothing is
// touched), then converts the lines of this shard side by side. A full disk stops the batch; so
// does a signal, which then ends the process by that signal once every temporary file is gone
// (see interruption_watch).
batch_outcome run_list(const batch_request& request);

// The same batch for a caller that goes on after it (the Python module): signals act as the
// caller has set them. Once stop is set, no further line is started and those running finish,
// so that every output is whole and no temporary file is left. The messages go to standard
// error as run_list writes them.
batch_outcome convert_list(const batch_request& request, const std::atomic<bool>& stop);

}  // namespace tivorna

#endif
