#include "cli/batch_command.h"

#include "batch/batch.h"

namespace tivorna {

exit_status run_batch(const command& c) {
  const batch_outcome outcome = run_list(c.batch);
  switch (outcome.end) {
    case batch_end::list_unreadable:
    case batch_end::list_refused:
      return exit_usage;
    default:
      return outcome.failed > 0 ? exit_lines_failed : exit_ok;
  }
}

}  // namespace tivorna
