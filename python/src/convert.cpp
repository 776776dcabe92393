#include "convert.h"

#include <string>

#include "core/convert_files.h"
#include "core/failure_words.h"
#include "errors.h"
#include "paths.h"

namespace tivorna::python {

void convert_paths(const py::object& speech, const py::object& response, const py::object& output,
                   const conversion_settings& settings, int rate) {
  const file_request request =
      request_for(path_bytes(speech), path_bytes(response), path_bytes(output), settings, rate);
  file_report report;
  {
    py::gil_scoped_release unlocked;
    report = convert_files(request);
  }
  for (const notice& n : report.warnings) warn_notice(describe(n));
  if (!report.ok()) raise_file_failure(report.failures.front());
  if (report.gain_lowered_db > 0) warn_lowered_gain(report.gain_lowered_db);
}

}  // namespace tivorna::python
