// --measure from the command line: the responses' measure table, and its outcome as an exit
// status.
#ifndef TIVORNA_CLI_MEASURE_COMMAND_H
#define TIVORNA_CLI_MEASURE_COMMAND_H

#include "cli/command_line.h"
#include "cli/exit_status.h"

namespace tivorna {

// The table on standard output, or in the report (written whole, atomically, where --report
// names it). exit_usage for a raw response without --rate (nothing written); the status of a
// failure (1 for a response that can't be read; the highest where several fail), with the
// others still measured; exit_output_failed where the table can't be written.
exit_status run_measure(const command& c);

}  // namespace tivorna

#endif
