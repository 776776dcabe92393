// The three-path form: one conversion, reported as it always was.
#ifndef TIVORNA_CLI_SINGLE_CONVERSION_H
#define TIVORNA_CLI_SINGLE_CONVERSION_H

#include "cli/command_line.h"
#include "cli/exit_status.h"

namespace tivorna {

// Runs the conversion of paths[0] through paths[1] into paths[2] and says what went wrong: a raw
// input that can't be opened in the historical words on standard output, everything else on
// standard error. Returns the exit status.
exit_status run_single_conversion(const command& c);

}  // namespace tivorna

#endif
