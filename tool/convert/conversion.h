// One conversion of files as every front end makes it (the command line's single run, Python's
// convert): the report checked, the files converted, the report written. It prints nothing; each
// front end says what came back in its own words.
#ifndef TIVORNA_CONVERT_CONVERSION_H
#define TIVORNA_CONVERT_CONVERSION_H

#include <optional>
#include <string>

#include "convert/file_request.h"

namespace tivorna {

// Why the report was refused before any file was touched.
struct report_refusal {
  enum class reason {
    unreportable_path,  // path, a file of the conversion, cannot stand in a report's field
    names_a_file,       // the report is the conversion's file path
  };
  reason why;
  std::string path;
};

// The report's refusal, where it has one: every path must fit in its fields, and the report may
// be none of the conversion's files.
std::optional<report_refusal> refused_report(const file_request& request);

struct conversion_outcome {
  std::optional<report_refusal> refused;  // nothing was converted
  // The room set or the response field refused, in the user's words: nothing was converted.
  std::optional<std::string> response_refused;
  file_report converted;
  int report_error = 0;        // the errno of a report that could not be written
  int noise_report_error = 0;  // the same of the noise report (--noise-report)
};

// With request.settings.threads 0, the cores this process may use. The report, where the recipe
// asks for one, holds the conversion's line where the output was written, else its header alone.
conversion_outcome convert_with_report(file_request request);

}  // namespace tivorna

#endif
