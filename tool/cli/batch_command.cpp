/*
 * Runs a list of conversions and turns the way it ended into an exit status.
 */
#include "cli/batch_command.h"

#include "batch/batch.h"

namespace tivorna {

exit_status run_batch(const command& c) {
  batch_request request;
  static_cast<batch_options&>(request) = c.batch;
  request.base = c.request;
  const batch_outcome outcome = run_list(request);
  switch (outcome.end) {
    case batch_end::list_unreadable:
    case batch_end::list_refused:
      return exit_usage;
    case batch_end::out_of_memory:
      return exit_too_large;
    default:
      // Failed lines outrank a report error: with both, the status is exit_lines_failed.
      if (outcome.failed > 0) return exit_lines_failed;
      return outcome.report_error != 0 ? exit_output_failed : exit_ok;
  }
}

}  // namespace tivorna
