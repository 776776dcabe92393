// The exit statuses of a run, as the README documents them.
#ifndef TIVORNA_EXIT_STATUS_H
#define TIVORNA_EXIT_STATUS_H

namespace tivorna {

enum exit_status : int {
  exit_ok = 0,             // the output was written in full
  exit_input_failed = 1,   // an input could not be opened or read
  exit_usage = 2,          // fewer than three paths; nothing was touched
  exit_output_failed = 3,  // the output could not be created or written, or names an input
  exit_too_large = 4,      // the inputs are too long, or memory for them could not be had
};

}  // namespace tivorna

#endif
