#include "convert.h"

#include <cstring>
#include <string>
#include <vector>

#include "convert/report_file.h"
#include "convert/convert_files.h"
#include "convert/failure_words.h"
#include "errors.h"
#include "io/same_file.h"
#include "io/standard_descriptors.h"
#include "paths.h"

namespace tivorna::python {

namespace {

void check_recipe(const file_request& request, const recipe_options& recipe) {
  if (!recipe.noise.empty() && !recipe.snr)
    throw py::value_error("a noise needs its ratio: give snr= in dB");
  if (recipe.noise.empty() && recipe.snr)
    throw py::value_error("snr is the noise's ratio: give noise= too");
  if (recipe.report.empty()) return;
  for (const std::string* path :
       {&request.speech, &request.response, &request.output, &request.noise, &request.early}) {
    if (!reportable_path(*path))
      throw py::value_error("cannot report '" + *path +
                            "': a path in a report may hold no tab or line end");
    if (!path->empty() && names_same_file(recipe.report, *path))
      throw py::value_error("the report '" + recipe.report + "' is one of the conversion's files");
  }
}

[[noreturn]] void raise_report_error(int error, const std::string& path) {
  PyErr_SetObject(PyExc_OSError,
                  py::make_tuple(error, std::strerror(error),
                                 py::module_::import("os").attr("fsdecode")(py::bytes(path)))
                      .ptr());
  throw py::error_already_set();
}

}  // namespace

void convert_paths(const py::object& speech, const py::object& response, const py::object& output,
                   const conversion_settings& settings, int rate, const recipe_options& recipe) {
  open_standard_descriptors();
  const file_request request =
      recipe_request(path_bytes(speech), path_bytes(response), path_bytes(output), settings, rate,
                     recipe, recipe.noise, recipe.snr, recipe.early);
  check_recipe(request, recipe);
  file_report report;
  int report_error = 0;
  {
    py::gil_scoped_release unlocked;
    report = convert_files(request);
    if (!recipe.report.empty()) {
      std::vector<report_line> lines;
      if (report.ok()) lines.push_back(line_of(request, report));
      report_error = write_report(recipe.report, report_text(lines));
    }
  }
  for (const notice& n : report.warnings) warn_notice(describe(n));
  if (!report.ok()) raise_file_failure(report.failures.front());
  if (report.gain_lowered_db > 0) warn_lowered_gain(report.gain_lowered_db);
  if (report.early_lowered_db > 0) warn_lowered_for_early(report.early_lowered_db);
  if (report_error != 0) raise_report_error(report_error, recipe.report);
}

}  // namespace tivorna::python
