/*
 * Runs one conversion named by three paths and turns what comes back into messages and an exit
 * status. run_single_conversion builds the request, calls convert_with_report, and returns early
 * on either refusal, before there is a result to speak of. Otherwise it says the warnings, then
 * the levels and accuracy, then the failures and report errors, and picks the status last.
 * Messages go to standard error, but for the two lines that report prints on standard output.
 */
#include "cli/single_conversion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "convert/conversion.h"
#include "convert/failure_words.h"
#include "convert/plan_files.h"
#include "core/accuracy_check.h"

namespace tivorna {

namespace {

void report(const failure& f) {
  if (f.kind == failure_kind::input_unopened &&
      (f.role == file_role::speech || f.role == file_role::response)) {
    // Scripts look for these two lines, exactly, on standard output.
    std::printf(f.role == file_role::speech ? "\n error on open this RAW file!\n"
                                            : "\n error on open this h file!\n");
    // Flushed at once, as standard output is usually buffered when a script reads it through a
    // pipe.
    std::fflush(stdout);
    return;
  }
  std::fprintf(stderr, "tivorna: %s\n", describe(f).c_str());
}

// A single run has the machine's cores to itself unless told otherwise, and keeps its plans.
file_request request_of(const command& c) {
  // Reads three paths without a test, so the command must hold at least that many.
  file_request request = with_paths(c.request, c.paths[0], c.paths[1], c.paths[2]);
  if (c.keep_plans) request.settings.kept_plans = kept_plans_in(default_plan_folder());
  return request;
}

// The report's refusal in the command line's words, with its status.
exit_status say_refused(const report_refusal& refused) {
  // A path that no report field can hold is a usage error; a report that names one of the
  // conversion's files counts as an output failure.
  if (refused.why == report_refusal::reason::unreportable_path) {
    std::fprintf(stderr,
                 "tivorna: cannot report '%s': a path in a report may hold no tab or line end\n",
                 refused.path.c_str());
    return exit_usage;
  }
  std::fprintf(stderr,
               "tivorna: the report '%s' is one of the conversion's files; nothing was written\n",
               refused.path.c_str());
  return exit_output_failed;
}

void say_accuracy(const file_report& result) {
  if (accuracy_worth_saying(result.error_units))
    std::fprintf(stderr, "tivorna: %s\n",
                 describe_accuracy_limit(result.error_units, "--fast").c_str());
}

void say_lowered_levels(const file_report& result, bool early_target) {
  // Both figures say how far a level was brought down, so 0 means it was left alone and prints
  // nothing.
  if (result.gain_lowered_db > 0)
    std::fprintf(stderr, "tivorna: %s\n", describe_lowered_gain(result.gain_lowered_db).c_str());
  if (result.early_lowered_db > 0)
    std::fprintf(stderr, "tivorna: %s\n",
                 describe_lowered_for_early(result.early_lowered_db, early_target).c_str());
}

}  // namespace

exit_status run_single_conversion(const command& c) {
  for (const std::string& ignored : c.ignored)
    std::fprintf(stderr, "tivorna: ignored '%s': options come before the paths\n", ignored.c_str());
  const file_request request = request_of(c);
  const conversion_outcome outcome = convert_with_report(request);
  if (outcome.response_refused) {
    std::fprintf(stderr, "tivorna: %s\n", outcome.response_refused->c_str());
    return exit_usage;
  }
  if (outcome.refused) return say_refused(*outcome.refused);
  const file_report& result = outcome.converted;
  for (const notice& n : result.warnings)
    std::fprintf(stderr, "tivorna: %s\n", describe(n).c_str());
  // An empty early path means no early target was asked for, and the wording depends on that.
  say_lowered_levels(result, !request.recipe.early.empty());
  say_accuracy(result);
  for (const failure& f : result.failures) report(f);
  if (outcome.report_error != 0)
    std::fprintf(stderr, "tivorna: cannot write the report '%s': %s\n",
                 request.recipe.report.c_str(), std::strerror(outcome.report_error));
  if (outcome.noise_report_error != 0)
    std::fprintf(stderr, "tivorna: cannot write the noise report '%s': %s\n",
                 request.recipe.noise_report.c_str(), std::strerror(outcome.noise_report_error));
  // The last failure decides: where speech and response both fail to open, both are reported, and
  // the response's, added second, gives the status.
  if (!result.ok()) return status_of(result.failures.back().kind);
  // The conversion itself succeeded here, yet a report that could not be written still makes the
  // run fail.
  return outcome.report_error == 0 && outcome.noise_report_error == 0 ? exit_ok
                                                                      : exit_output_failed;
}

}  // namespace tivorna
