/*
 * Carries one conversion from request to outcome, with its reports around it. convert_with_report
 * first settles the response through with_chosen_response, then has refused_report check the paths
 * of the request that results, so both refusals return before convert_files runs. The reports are
 * written after the conversion, from its result, and their errors are kept apart from its
 * failures.
 */
#include "convert/conversion.h"

#include <variant>
#include <vector>

#include "convert/convert_files.h"
#include "convert/default_jobs.h"
#include "convert/report_file.h"
#include "convert/report_place.h"
#include "convert/response_choice.h"
#include "io/same_file.h"
#include "scenes/noise_report.h"

namespace tivorna {

std::optional<report_refusal> refused_report(const file_request& r) {
  const std::string& report = r.recipe.report;
  if (report.empty()) return std::nullopt;
  const std::string* paths[] = {&r.speech, &r.response, &r.output, &r.recipe.noise,
                                &r.recipe.early};
  for (const std::string* path : paths)
    if (!reportable_path(*path))
      return report_refusal{report_refusal::reason::unreportable_path, *path};
  // The parts written apart are in no row, but are files the report must not replace.
  const std::string* written[] = {&r.speech,          &r.response,     &r.output,
                                  &r.recipe.noise,    &r.recipe.early, &r.recipe.reverberant,
                                  &r.recipe.noise_out};
  // Both the name given and the place report_destination gives for it are compared with each file.
  // Empty paths are options not used and are passed over.
  for (const std::string* path : written)
    if (!path->empty() &&
        (names_same_file(report, *path) || names_same_file(report_destination(report), *path)))
      return report_refusal{report_refusal::reason::names_a_file, report};
  return std::nullopt;
}

conversion_outcome convert_with_report(file_request request) {
  conversion_outcome outcome;
  std::variant<file_request, std::string> chosen = with_chosen_response(std::move(request));
  if (auto* words = std::get_if<std::string>(&chosen)) {
    outcome.response_refused = std::move(*words);
    return outcome;
  }
  // The request as settled replaces the caller's, so the checks, the conversion and the reports
  // all work from the same response.
  request = std::move(std::get<file_request>(chosen));
  outcome.refused = refused_report(request);
  if (outcome.refused) return outcome;
  if (request.settings.threads == 0) request.settings.threads = default_jobs();
  outcome.converted = convert_files(request);
  if (!request.recipe.noise_report.empty() && outcome.report_error == 0) {
    std::string text(noise_report_header());
    // After a failed conversion the noise report is still written, with its header and no rows.
    if (outcome.converted.ok()) text += outcome.converted.noise_rows;
    outcome.noise_report_error = write_report(request.recipe.noise_report, text);
  }
  if (!request.recipe.report.empty()) {
    std::vector<report_line> lines;
    if (outcome.converted.ok()) lines.push_back(line_of(request, outcome.converted));
    outcome.report_error =
        write_report(request.recipe.report, report_text(lines, report_columns_of(request.recipe)));
  }
  return outcome;
}

}  // namespace tivorna
