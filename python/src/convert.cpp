/*
 * Runs one conversion of files for Python: the path objects become bytes in a request, the
 * conversion runs without the interpreter's lock, and its outcome becomes warnings and exceptions
 * once the lock is held again. The outcome is read in a fixed order (refusals, notices, a failure,
 * then errors of the reports), so an earlier cause hides a later one.
 */
#include "convert.h"

#include <cstring>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/failure_words.h"
#include "convert/recipe.h"
#include "errors.h"
#include "io/standard_descriptors.h"
#include "paths.h"
#include "recipe.h"

namespace tivorna::python {

namespace {

[[noreturn]] void raise_refused_report(const report_refusal& refused) {
  if (refused.why == report_refusal::reason::unreportable_path)
    throw py::value_error("cannot report '" + refused.path +
                          "': a path in a report may hold no tab or line end");
  throw py::value_error("the report '" + refused.path + "' is one of the conversion's files");
}

[[noreturn]] void raise_report_error(int error, const std::string& path) {
  // The tuple becomes OSError's arguments, from which Python picks the subclass; fsdecode keeps a
  // path that is not valid UTF-8.
  PyErr_SetObject(PyExc_OSError,
                  py::make_tuple(error, std::strerror(error),
                                 py::module_::import("os").attr("fsdecode")(py::bytes(path)))
                      .ptr());
  throw py::error_already_set();
}

}  // namespace

void convert_paths(const py::object& speech, const py::object& response, const py::object& output,
                   const file_request& base) {
  open_standard_descriptors();
  const file_request request =
      with_paths(base, path_bytes(speech), path_bytes(response), path_bytes(output));
  if (request.recipe.noises.empty()) raise_recipe_problem(problem_of(request.recipe));
  conversion_outcome outcome;
  {
    // The request already holds plain bytes and settings, so no Python object is touched in this
    // scope.
    py::gil_scoped_release unlocked;
    outcome = convert_with_report(request);
  }
  if (outcome.response_refused) throw py::value_error(*outcome.response_refused);
  if (outcome.refused) raise_refused_report(*outcome.refused);
  const file_report& report = outcome.converted;
  for (const notice& n : report.warnings) warn_notice(describe(n));
  // One call can raise one exception, so the first failure stands for all of them.
  if (!report.ok()) raise_file_failure(report.failures.front());
  if (report.gain_lowered_db > 0) warn_lowered_gain(report.gain_lowered_db);
  if (report.early_lowered_db > 0)
    warn_lowered_for_early(report.early_lowered_db, !request.recipe.early.empty());
  warn_accuracy(report.error_units);
  // By here the conversion itself has succeeded; the exception tells of its report alone.
  if (outcome.report_error != 0) raise_report_error(outcome.report_error, request.recipe.report);
  if (outcome.noise_report_error != 0)
    raise_report_error(outcome.noise_report_error, request.recipe.noise_report);
}

}  // namespace tivorna::python
