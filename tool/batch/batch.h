// Many conversions from one list, in one process, on every core the process may use.
#ifndef TIVORNA_BATCH_BATCH_H
#define TIVORNA_BATCH_BATCH_H

#include "command_line.h"
#include "exit_status.h"

namespace tivorna {

// Checks the whole list first (a bad list is refused, every bad line named, with exit_usage,
// and nothing is touched), then converts the lines of this shard side by side: exit_ok when
// every one was converted or skipped, exit_lines_failed when any failed. A full disk stops the
// batch; so does a signal (see interruption_watch).
exit_status run_batch(const command& c);

}  // namespace tivorna

#endif
