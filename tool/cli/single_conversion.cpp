#include "cli/single_conversion.h"

#include <cstdio>

#include "core/convert_files.h"
#include "core/failure_words.h"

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

}  // namespace

exit_status run_single_conversion(const command& c) {
  const file_report result =
      convert_files(request_for(c.paths[0], c.paths[1], c.paths[2], c.settings, c.rate));
  for (const notice& n : result.warnings)
    std::fprintf(stderr, "tivorna: %s\n", describe(n).c_str());
  if (result.gain_lowered_db > 0)
    std::fprintf(stderr, "tivorna: %s\n", describe_lowered_gain(result.gain_lowered_db).c_str());
  for (const failure& f : result.failures) report(f);
  return result.ok() ? exit_ok : status_of(result.failures.back().kind);
}

}  // namespace tivorna
