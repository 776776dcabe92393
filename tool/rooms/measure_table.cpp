/*
 * Writes the measure table: a header, then one row per channel of each response that could be
 * measured, in the order of the paths. measure_responses first has the whole list checked by
 * refused_measure_paths, so a refusal leaves the output untouched. Each path then goes through
 * measure_response_file, which reads the samples, settles the rate and measures the channels. From
 * there a failure costs only its own rows: it is collected in the outcome beside the warnings, and
 * the table goes on.
 */
#include "rooms/measure_table.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "core/convolution.h"
#include "core/failure_words.h"
#include "io/audio_file.h"
#include "io/formats.h"
#include "io/raw_samples.h"
#include "rooms/measure_text.h"

namespace tivorna {

namespace {

failure response_failure(failure_kind kind, const std::string& path, int error = 0,
                         std::string detail = {}) {
  return {kind, file_role::response, path, error, std::move(detail)};
}

std::variant<sound, failure> read_raw_response(const std::string& path) {
  const file_ptr stream(std::fopen(path.c_str(), "rb"));
  if (stream == nullptr) return response_failure(failure_kind::input_unopened, path, errno);
  sample_read read = read_samples(stream.get(), max_convolution_samples);
  if (read.too_long) return response_failure(failure_kind::input_too_long, path);
  if (read.error != 0) return response_failure(failure_kind::input_unreadable, path, read.error);
  sound s;
  s.samples = std::move(read.samples);
  return s;
}

std::variant<sound, failure> read_audio_response(const std::string& path,
                                                 std::vector<notice>& warnings) {
  audio_input input = open_audio(path);
  if (input.handle == nullptr)
    return response_failure(failure_kind::input_unreadable, path, 0, input.error);
  audio_read read = read_audio(input, max_convolution_samples);
  if (read.too_long) return response_failure(failure_kind::input_too_long, path);
  if (!read.error.empty())
    return response_failure(failure_kind::input_unreadable, path, 0, read.error);
  if (!read.warning.empty()) warnings.push_back({path, read.warning});
  // The explicit move matters: a plain return of a local's member would copy the samples.
  return std::move(read.samples);
}

failure rate_missing(const std::string& path) {
  return response_failure(failure_kind::rate_unknown, path, 0, "the raw response '" + path + "'");
}

}  // namespace

std::variant<sound, failure> read_response(const std::string& path, std::vector<notice>& warnings) {
  if (is_audio(container_of(path))) return read_audio_response(path, warnings);
  return read_raw_response(path);
}

std::variant<measured_response, failure> measure_response_file(const std::string& path, int rate,
                                                               std::vector<notice>& warnings) {
  const bool raw = !is_audio(container_of(path));
  if (raw && rate <= 0) return rate_missing(path);
  std::variant<sound, failure> read = read_response(path, warnings);
  if (auto* f = std::get_if<failure>(&read)) return std::move(*f);
  const sound& response = std::get<sound>(read);
  measured_response measured;
  // The given rate serves raw responses only: with 16000 given, an audio file at 48000 is still
  // measured at 48000.
  measured.rate = raw ? rate : response.rate;
  if (measured.rate <= 0) return rate_missing(path);
  measured.samples = response.frames();
  measured.channels = measure_sound(response, measured.rate);
  return measured;
}

// Gives the words for the first path that can't go into the table, or nothing if the whole list
// may. A missing rate matters only when a raw response is among the paths.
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
    // Channels count from 0 here and from 1 in the table, so a stereo response gives rows 1 and 2.
    // A silent channel keeps its row, with empty fields for the measures it lacks.
    for (std::size_t c = 0; c < m.channels.size(); ++c)
      out << measure_row(path, static_cast<int>(c + 1), m.rate, m.samples, m.channels[c]) << '\n';
  }
  return outcome;
}

// For rate_unknown the detail must be a noun phrase, as rate_missing makes it, because the
// sentence is built onto it: "the raw response 'a.raw' has no rate of its own".
std::string describe_measure_failure(const failure& f) {
  if (f.kind == failure_kind::rate_unknown)
    return f.detail + " has no rate of its own: give it with --rate HZ";
  if (f.kind == failure_kind::input_too_long)
    return "'" + f.path + "' is too long: a response may hold at most " +
           std::to_string(max_convolution_samples) + " samples a channel";
  return describe(f);
}

}  // namespace tivorna
