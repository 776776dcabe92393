#include "cli/single_conversion.h"

#include <cstdio>

#include "batch/memory_need.h"
#include "core/convert_files.h"
#include "core/failure_words.h"
#include "core/plan_files.h"

namespace tivorna {

namespace {

void report(const failure& f) {
  if (f.kind == failure_kind::input_unopened) {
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

}  // namespace

exit_status run_single_conversion(const command& c) {
  const file_report result = convert_files(
      request_for(c.paths[0], c.paths[1], c.paths[2], single_run_settings(c), c.rate));
  for (const notice& n : result.warnings)
    std::fprintf(stderr, "tivorna: %s\n", describe(n).c_str());
  if (result.gain_lowered_db > 0)
    std::fprintf(stderr, "tivorna: %s\n", describe_lowered_gain(result.gain_lowered_db).c_str());
  for (const failure& f : result.failures) report(f);
  return result.ok() ? exit_ok : status_of(result.failures.back().kind);
}

}  // namespace tivorna
