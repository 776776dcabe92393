// The exit statuses, as the README documents them.
#ifndef TIVORNA_CLI_EXIT_STATUS_H
#define TIVORNA_CLI_EXIT_STATUS_H

#include "core/failure.h"

namespace tivorna {

enum exit_status : int {
  exit_ok = 0,               // the output was written in full
  exit_input_failed = 1,     // an input could not be opened, read or decoded, or doesn't fit
  exit_usage = 2,            // fewer than three paths, a bad option or list; nothing was touched
  exit_output_failed = 3,    // the output could not be created or written, or names an input
  exit_too_large = 4,        // the inputs are too long, or memory for them could not be had
  exit_lines_failed = 5,     // a batch in which some line failed
  exit_internal_fault = 70,  // a fault of this program (the value sysexits.h gives EX_SOFTWARE)
};

constexpr exit_status status_of(failure_kind kind) {
  switch (kind) {
    case failure_kind::rate_needed:
    case failure_kind::rate_unwritable:
    case failure_kind::rate_unknown:
    case failure_kind::output_unsupported:
      return exit_usage;
    case failure_kind::output_is_input:
    case failure_kind::outputs_same:
    case failure_kind::output_uncreated:
    case failure_kind::output_unwritten:
      return exit_output_failed;
    case failure_kind::input_too_long:
    case failure_kind::out_of_memory:
      return exit_too_large;
    case failure_kind::input_unopened:
    case failure_kind::input_unreadable:
    case failure_kind::channel_mismatch:
    case failure_kind::rate_mismatch:
    case failure_kind::noise_unreachable:
    case failure_kind::offset_uncountable:
    case failure_kind::resample_failed:
    case failure_kind::room_unsimulated:
      return exit_input_failed;
    case failure_kind::internal_fault:
      return exit_internal_fault;
  }
  return exit_input_failed;
}

}  // namespace tivorna

#endif
