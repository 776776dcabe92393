/*
 * Measures the responses named on the command line and turns the outcome into messages and an exit
 * status. A report that would replace one of its own inputs is refused before anything is
 * measured. The table then goes to standard output or into memory, failures and warnings are
 * printed, and the highest failure status is kept. The flush or the report's writing comes last,
 * and its failure outranks that status.
 */
#include "cli/measure_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "convert/failure_words.h"
#include "convert/measure_table.h"
#include "convert/report_file.h"
#include "io/same_file.h"

namespace tivorna {

namespace {

// The report written where it leads would replace one of the responses measured.
bool report_is_a_response(const command& c) {
  const std::string& report = c.request.recipe.report;
  for (const std::string& path : c.paths)
    if (names_same_file(report, path)) return true;
  return false;
}

exit_status said(const measure_outcome& outcome) {
  exit_status status = exit_ok;
  for (const failure& f : outcome.failures) {
    std::fprintf(stderr, "tivorna: %s\n", describe_measure_failure(f).c_str());
    if (status_of(f.kind) > status) status = status_of(f.kind);
  }
  for (const notice& n : outcome.warnings)
    std::fprintf(stderr, "tivorna: %s\n", describe(n).c_str());
  return status;
}

}  // namespace

exit_status run_measure(const command& c) {
  const std::string& report = c.request.recipe.report;
  if (!report.empty() && report_is_a_response(c)) {
    std::fprintf(stderr, "tivorna: the report '%s' is one of the responses; nothing was written\n",
                 report.c_str());
    return exit_output_failed;
  }
  std::ostringstream table;
  // A report is gathered in memory first, so a refusal leaves an older file of that name
  // untouched.
  std::ostream& out = report.empty() ? std::cout : table;
  const measure_outcome outcome = measure_responses(c.paths, c.request.rate, out);
  if (outcome.refusal) {
    std::fprintf(stderr, "tivorna: %s\n", outcome.refusal->c_str());
    return exit_usage;
  }
  const exit_status status = said(outcome);
  if (report.empty()) {
    // Cleared so that an older error isn't taken for the flush's; a failure that sets none is told
    // as EIO.
    errno = 0;
    if (!std::cout.flush()) {
      std::fprintf(stderr, "tivorna: cannot write the table: %s\n",
                   std::strerror(errno != 0 ? errno : EIO));
      return exit_output_failed;
    }
    return status;
  }
  if (const int error = write_report(report, table.str())) {
    std::fprintf(stderr, "tivorna: cannot write the report '%s': %s\n", report.c_str(),
                 std::strerror(error));
    return exit_output_failed;
  }
  return status;
}

}  // namespace tivorna
