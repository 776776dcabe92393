#include "cli/single_conversion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "batch/memory_need.h"
#include "convert/report_file.h"
#include "convert/convert_files.h"
#include "convert/failure_words.h"
#include "core/plan_files.h"
#include "io/same_file.h"

namespace tivorna {

namespace {

void report(const failure& f) {
  if (f.kind == failure_kind::input_unopened &&
      (f.role == file_role::speech || f.role == file_role::response)) {
    // Scripts look for these two lines, exactly, on standard output.
    std::printf(f.role == file_role::speech ? "\n error on open this RAW file!\n"
                                            : "\n error on open this h file!\n");
    std::fflush(stdout);
    return;
  }
  std::fprintf(stderr, "tivorna: %s\n", describe(f).c_str());
}

// A single run has the machine's cores to itself unless told otherwise, and keeps its plans.
conversion_settings single_run_settings(const command& c) {
  conversion_settings settings = c.settings;
  settings.threads = c.threads > 0 ? c.threads : default_jobs();
  if (c.keep_plans) settings.kept_plans = default_plan_folder();
  return settings;
}

file_request request_of(const command& c) {
  return recipe_request(c.paths[0], c.paths[1], c.paths[2], single_run_settings(c), c.rate,
                        c.recipe, c.recipe.noise, c.recipe.snr, c.recipe.early);
}

struct refusal {
  std::string text;
  exit_status status;
};

// The report may be none of the conversion's files, and its paths must fit in its fields.
std::optional<refusal> refused_report(const file_request& r, const std::string& report) {
  for (const std::string* path : {&r.speech, &r.response, &r.output, &r.noise, &r.early})
    if (!reportable_path(*path))
      return refusal{
          "cannot report '" + *path + "': a path in a report may hold no tab or line end",
          exit_usage};
  for (const std::string* path : {&r.speech, &r.response, &r.output, &r.noise, &r.early})
    if (!path->empty() && names_same_file(report, *path))
      return refusal{
          "the report '" + report + "' is one of the conversion's files; nothing was written",
          exit_output_failed};
  return std::nullopt;
}

void say_lowered_levels(const file_report& result) {
  if (result.gain_lowered_db > 0)
    std::fprintf(stderr, "tivorna: %s\n", describe_lowered_gain(result.gain_lowered_db).c_str());
  if (result.early_lowered_db > 0)
    std::fprintf(stderr, "tivorna: %s\n",
                 describe_lowered_for_early(result.early_lowered_db).c_str());
}

// The report holds the conversion's line where it was written, else its header alone.
bool wrote_report(const std::string& path, const file_request& request, const file_report& result) {
  std::vector<report_line> lines;
  if (result.ok()) lines.push_back(line_of(request, result));
  const int error = write_report(path, report_text(lines));
  if (error == 0) return true;
  std::fprintf(stderr, "tivorna: cannot write the report '%s': %s\n", path.c_str(),
               std::strerror(error));
  return false;
}

}  // namespace

exit_status run_single_conversion(const command& c) {
  const file_request request = request_of(c);
  const std::string& report_path = c.recipe.report;
  if (!report_path.empty())
    if (const auto refused = refused_report(request, report_path)) {
      std::fprintf(stderr, "tivorna: %s\n", refused->text.c_str());
      return refused->status;
    }
  const file_report result = convert_files(request);
  for (const notice& n : result.warnings)
    std::fprintf(stderr, "tivorna: %s\n", describe(n).c_str());
  say_lowered_levels(result);
  for (const failure& f : result.failures) report(f);
  const bool reported = report_path.empty() || wrote_report(report_path, request, result);
  if (!result.ok()) return status_of(result.failures.back().kind);
  return reported ? exit_ok : exit_output_failed;
}

}  // namespace tivorna
