// --batch from the command line: the list converted, and its outcome as an exit status.
#ifndef TIVORNA_CLI_BATCH_COMMAND_H
#define TIVORNA_CLI_BATCH_COMMAND_H

#include "cli/command_line.h"
#include "cli/exit_status.h"

namespace tivorna {

// exit_ok when every line was converted or skipped, exit_lines_failed when any failed,
// exit_usage for a list that could not be read or was refused.
exit_status run_batch(const command& c);

}  // namespace tivorna

#endif
