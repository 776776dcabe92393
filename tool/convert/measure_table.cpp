/*
 * Measures a list of responses into a table, one row per channel. The whole list is checked first,
 * so a refusal leaves the stream untouched; after that, a file that fails is recorded in the
 * outcome and the loop goes on to the next.
 */
#include "convert/measure_table.h"

#include <utility>

#include "convert/failure_words.h"
#include "core/convolution.h"
#include "io/formats.h"
#include "rooms/measure_text.h"

namespace tivorna {

namespace {

// The detail is only the subject of a sentence, which describe_measure_failure completes.
failure rate_missing(const std::string& path) {
  return {failure_kind::rate_unknown, file_role::response, path, 0,
          "the raw response '" + path + "'"};
}

}  // namespace

std::optional<std::string> refused_measure_paths(const std::vector<std::string>& paths, int rate) {
  for (const std::string& path : paths) {
    if (path.find_first_of("\t\n\r") != std::string::npos)
      return "the response '" + path + "' has a tab or a line break, which the table can't hold";
    if (rate <= 0 && !is_audio(container_of(path)))
      return describe_measure_failure(rate_missing(path));
  }
  return std::nullopt;
}

measure_outcome measure_responses(const std::vector<std::string>& paths, int rate,
                                  std::ostream& out) {
  measure_outcome outcome;
  // The assignment is meant: it stores the refusal and tests whether there is one.
  if ((outcome.refusal = refused_measure_paths(paths, rate))) return outcome;
  out << measure_header() << '\n';
  for (const std::string& path : paths) {
    std::variant<measured_response, failure> measured =
        measure_response_file(path, rate, outcome.warnings);
    if (auto* f = std::get_if<failure>(&measured)) {
      outcome.failures.push_back(std::move(*f));
      continue;
    }
    const measured_response& m = std::get<measured_response>(measured);
    // Channels are numbered from 1 in the table, so a stereo response gives rows 1 and 2.
    for (std::size_t c = 0; c < m.channels.size(); ++c)
      out << measure_row(path, static_cast<int>(c + 1), m.rate, m.samples, m.channels[c]) << '\n';
  }
  return outcome;
}

// Two kinds are worded here because describe speaks of a speech and a convolution, which measuring
// doesn't have; the rest go to it unchanged.
std::string describe_measure_failure(const failure& f) {
  if (f.kind == failure_kind::rate_unknown)
    return f.detail + " has no rate of its own: give it with --rate HZ";
  if (f.kind == failure_kind::input_too_long)
    return "'" + f.path + "' is too long: a response may hold at most " +
           std::to_string(max_convolution_samples) + " samples a channel";
  return describe(f);
}

}  // namespace tivorna
