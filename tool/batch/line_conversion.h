// One line of a batch: the conversion a single run makes, written under a temporary name and
// renamed into place when complete.
#ifndef TIVORNA_BATCH_LINE_CONVERSION_H
#define TIVORNA_BATCH_LINE_CONVERSION_H

#include <sys/types.h>

#include <string>

#include "batch/batch_report.h"
#include "batch/batch_request.h"
#include "batch/console.h"
#include "batch/list_check.h"
#include "batch/noise_rows.h"
#include "convert/report_file.h"
#include "convert/temporary_files.h"
#include "core/plan_cache.h"

namespace tivorna {

// What every line of one batch shares.
struct line_context {
  const batch_request& options;  // the settings and the rate of raw inputs, for every line
  std::string list_name;         // as messages name the list
  plan_cache& plans;
  temporary_files& temporaries;
  console& out;
  mode_t new_file_mode;                // 0666 less the umask, as a single run creates its output
  batch_report* report = nullptr;      // where each converted line goes, with --report
  noise_rows* noise_report = nullptr;  // each converted line's noises, with --noise-report
};

struct line_result {
  bool converted = false;
  bool disk_full = false;  // a write failed for want of space or quota
};

// Converts the line exactly as "tivorna SPEECH RESPONSE OUTPUT" with the same options would,
// and says on standard error what a single run says there, each line as "LIST:LINE: ...".
// An output that exists is replaced only once the new one is complete; one that is a device
// or a pipe is written as it is, as a single run writes it; through a symbolic link, the file
// it names is replaced. After a failure the output is left as it was. The early target, where
// the line has one, is written the same way beside it and renamed into place after it.
line_result convert_line(const conversion_line& line, const line_context& context);

}  // namespace tivorna

#endif
