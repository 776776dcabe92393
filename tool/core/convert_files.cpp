/*
 * Runs one conversion from named inputs to a written output and gathers what went wrong in a
 * file_report. convert_files and convert_files_into differ only in where the output stream comes
 * from; both go through convert_with, which checks the names, opens the files and stops there if
 * anything failed. After that the speech is read, then the response within the length the speech
 * leaves, the rate is settled, and the result is computed and written. Closing the output comes
 * last, as it can still fail.
 */
#include "core/convert_files.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <utility>
#include <variant>

#include "io/raw_samples.h"
#include "io/same_file.h"

namespace tivorna {

namespace {

failure input_failure(failure_kind kind, file_role role, const std::string& path, int error,
                      std::string detail = {}) {
  return {kind, role, path, error, std::move(detail)};
}

// Any role other than speech gives the response's path.
const std::string& path_of(const file_request& request, file_role role) {
  return role == file_role::speech ? request.speech : request.response;
}

// What the names alone can tell, before any file is touched.
std::optional<failure> refused_by_names(const file_request& request) {
  if (!is_writable(request.output_kind))
    return failure{failure_kind::output_unsupported, file_role::output, request.output, 0, {}};
  // Two raw inputs carry no rate, and an audio output needs one. One audio input is enough, as
  // output_rate takes the rate from it later.
  if (is_audio(request.output_kind) && request.rate == 0 && !is_audio(request.speech_kind) &&
      !is_audio(request.response_kind))
    return failure{failure_kind::rate_needed, file_role::output, request.output, 0, {}};
  // This has to come before the output is opened: opening it with "wb" would empty the input it
  // names.
  if (same_file(request.output.c_str(), request.speech.c_str()) ||
      same_file(request.output.c_str(), request.response.c_str()))
    return failure{failure_kind::output_is_input, file_role::output, request.output, 0, {}};
  return std::nullopt;
}

// A raw input's failure carries errno; an audio one's carries open_audio's words, with 0 for the
// errno. The source is filled in place and stays open for read_input.
std::optional<failure> open_input(const file_request& request, file_role role, container kind,
                                  input_source& source) {
  const std::string& path = path_of(request, role);
  source.kind = kind;
  if (!is_audio(kind)) {
    source.raw.reset(std::fopen(path.c_str(), "rb"));
    if (source.raw == nullptr)
      return input_failure(failure_kind::input_unopened, role, path, errno);
    return std::nullopt;
  }
  source.audio = open_audio(path);
  if (source.audio.handle == nullptr)
    return input_failure(failure_kind::input_unreadable, role, path, 0, source.audio.error);
  return std::nullopt;
}

// A raw input is one channel with no rate of its own.
std::variant<sound, failure> read_input(const file_request& request, file_role role,
                                        input_source& source, std::size_t max_frames,
                                        std::vector<notice>& warnings) {
  const std::string& path = path_of(request, role);
  if (!is_audio(source.kind)) {
    sample_read read = read_samples(source.raw.get(), max_frames);
    if (read.too_long) return input_failure(failure_kind::input_too_long, role, path, 0);
    if (read.error != 0)
      return input_failure(failure_kind::input_unreadable, role, path, read.error);
    sound s;
    s.samples = std::move(read.samples);
    return s;
  }
  audio_read read = read_audio(source.audio, max_frames);
  if (read.too_long) return input_failure(failure_kind::input_too_long, role, path, 0);
  if (!read.error.empty())
    return input_failure(failure_kind::input_unreadable, role, path, 0, read.error);
  if (!read.warning.empty()) warnings.push_back({path, read.warning});
  // A member of a local is not moved by a plain return, so without std::move the samples would be
  // copied.
  return std::move(read.samples);
}

std::string rate_mismatch_detail(const file_request& request, int speech_rate, int response_rate) {
  const std::string rate = std::to_string(speech_rate);
  return "the speech is at " + rate + " Hz and the response at " + std::to_string(response_rate) +
         " Hz; resample the response first, e.g. sox '" + request.response + "' -r " + rate +
         " response-" + rate + ".wav";
}

// A raw input takes the other input's rate, or the one the request gives.
std::variant<int, failure> output_rate(const file_request& request, const sound& speech,
                                       const sound& response) {
  const int given = request.rate;
  // The request's rate goes ahead of the other input's. Audio speech at 16000 with a raw response
  // gives 16000 for both when no rate was given, but a given 8000 makes the response 8000 and the
  // pair is refused. Two raw inputs without a rate give 0 and 0, which match; refused_by_names
  // lets that through only when the output is raw too.
  const int speech_rate = speech.rate != 0 ? speech.rate : (given != 0 ? given : response.rate);
  const int response_rate = response.rate != 0 ? response.rate : (given != 0 ? given : speech_rate);
  if (speech_rate != response_rate)
    return failure{failure_kind::rate_mismatch, file_role::response, request.response, 0,
                   rate_mismatch_detail(request, speech_rate, response_rate)};
  return speech_rate;
}

// Raw output: the channels' samples frame by frame.
bool write_raw(std::FILE* output, const reverberation& r) {
  if (r.channels == 1) return write_samples(output, r.samples.data(), r.samples.size());
  std::vector<std::int16_t> frames(r.samples.size());
  const auto channels = static_cast<std::size_t>(r.channels);
  // r.samples holds one channel after another. With 2 channels of 3 frames, sample 3 (channel 1,
  // frame 0) goes to place 1, and sample 2 (channel 0, frame 2) to place 4.
  for (std::size_t c = 0; c < channels; ++c)
    for (std::size_t f = 0; f < r.frames; ++f)
      frames[f * channels + c] = r.samples[c * r.frames + f];
  return write_samples(output, frames.data(), frames.size());
}

std::optional<failure> write_output(const file_request& request, std::FILE* output, int rate,
                                    const reverberation& r) {
  if (!is_audio(request.output_kind)) {
    if (write_raw(output, r)) return std::nullopt;
    return failure{failure_kind::output_unwritten, file_role::output, request.output, errno, {}};
  }
  const std::string error =
      write_audio(output, request.output_kind, rate, r.channels, r.frames, r.samples.data());
  if (error.empty()) return std::nullopt;
  return failure{failure_kind::output_unwritten, file_role::output, request.output, 0, error};
}

// speech comes by value so that its samples can be moved into reverberate. The report arrives with
// the warnings from reading and keeps them whether or not a step here fails.
file_report convert_read(const file_request& request, sound speech, const sound& response,
                         std::FILE* output, file_report report, plan_cache* plans) {
  const std::variant<int, failure> rate = output_rate(request, speech, response);
  if (const auto* f = std::get_if<failure>(&rate)) {
    report.failures.push_back(*f);
    return report;
  }
  std::variant<reverberation, failure> result =
      reverberate(std::move(speech), response, request.settings, plans);
  if (auto* f = std::get_if<failure>(&result)) {
    if (f->kind == failure_kind::input_too_long) f->path = request.response;
    report.failures.push_back(std::move(*f));
    return report;
  }
  const reverberation& r = std::get<reverberation>(result);
  report.gain_lowered_db = r.gain_lowered_db;
  if (auto f = write_output(request, output, std::get<int>(rate), r))
    report.failures.push_back(std::move(*f));
  return report;
}

file_report convert_opened_or_throw(const file_request& request, input_source& speech_source,
                                    input_source& response_source, std::FILE* output,
                                    plan_cache* plans) {
  file_report report;
  std::variant<sound, failure> speech = read_input(request, file_role::speech, speech_source,
                                                   max_convolution_samples, report.warnings);
  if (auto* f = std::get_if<failure>(&speech)) {
    report.failures.push_back(std::move(*f));
    return report;
  }
  const std::size_t speech_frames = std::get<sound>(speech).frames();
  // The full convolution has speech + response - 1 samples, so this is the longest response that
  // keeps it within max_convolution_samples. Were that 100, a speech of 60 would leave 41, as 60 +
  // 41 - 1 = 100. The min keeps the unsigned subtraction from wrapping, so the limit is at least
  // 1.
  const std::size_t response_limit =
      max_convolution_samples + 1 - std::min(speech_frames, max_convolution_samples);
  std::variant<sound, failure> response =
      read_input(request, file_role::response, response_source, response_limit, report.warnings);
  if (auto* f = std::get_if<failure>(&response)) {
    report.failures.push_back(std::move(*f));
    return report;
  }
  // Both inputs are in memory by now, so what was opened is let go before the convolution starts.
  speech_source = {};
  response_source = {};
  return convert_read(request, std::move(std::get<sound>(speech)), std::get<sound>(response),
                      output, std::move(report), plans);
}

// The output counts as written only once it is closed: a full disk shows at the last flush.
std::optional<failure> close_output(const file_request& request, file_ptr output) {
  // Cleared so that an older errno can't be reported as the close's own. release() gives the
  // stream up, or file_ptr would close it a second time.
  errno = 0;
  if (std::fclose(output.release()) == 0) return std::nullopt;
  return failure{failure_kind::output_unwritten, file_role::output, request.output, errno, {}};
}

}  // namespace

// The kinds are worked out before the paths are moved into the request; afterwards the strings
// could no longer be relied on.
file_request request_for(std::string speech, std::string response, std::string output,
                         const conversion_settings& settings, int rate) {
  file_request request;
  request.speech_kind = container_of(speech);
  request.response_kind = container_of(response);
  request.output_kind = container_of(output);
  request.speech = std::move(speech);
  request.response = std::move(response);
  request.output = std::move(output);
  request.settings = settings;
  request.rate = rate;
  return request;
}

// Running out of memory becomes a failure like the others, with no path, as it belongs to no one
// file. The report is a new one, so warnings gathered before the throw are not in it.
file_report convert_opened(const file_request& request, input_source& speech,
                           input_source& response, std::FILE* output, plan_cache* plans) {
  try {
    return convert_opened_or_throw(request, speech, response, output, plans);
  } catch (const std::bad_alloc&) {
    file_report report;
    report.failures.push_back({failure_kind::out_of_memory, file_role::output, {}, 0, {}});
    return report;
  }
}

namespace {

// Both inputs are tried, so that both failures are said.
void open_inputs(const file_request& request, input_source& speech, input_source& response,
                 file_report& report) {
  if (auto f = open_input(request, file_role::speech, request.speech_kind, speech))
    report.failures.push_back(std::move(*f));
  if (auto f = open_input(request, file_role::response, request.response_kind, response))
    report.failures.push_back(std::move(*f));
}

// Only a conversion that went well has its close checked. After a failure, output's destructor
// closes the stream on return, and the report already says what went wrong.
file_report converted_and_closed(const file_request& request, input_source& speech,
                                 input_source& response, file_ptr output, plan_cache* plans) {
  file_report converted = convert_opened(request, speech, response, output.get(), plans);
  if (converted.ok())
    if (auto f = close_output(request, std::move(output))) converted.failures.push_back(*f);
  return converted;
}

// The name checks, both inputs opened, then the output (opened_output adds a failure where it
// can't): the inputs come first, as an input path that names no file could otherwise reach the
// output just created.
template <class OpenOutput>
file_report convert_with(const file_request& request, OpenOutput opened_output, plan_cache* plans) {
  file_report report;
  if (auto f = refused_by_names(request)) {
    report.failures.push_back(std::move(*f));
    return report;
  }
  input_source speech;
  input_source response;
  open_inputs(request, speech, response, report);
  // This runs even when an input could not be opened, so the output's own failure is told beside
  // the inputs'. That is why ok() is asked only afterwards.
  file_ptr output = opened_output(report);
  if (!report.ok()) return report;
  return converted_and_closed(request, speech, response, std::move(output), plans);
}

}  // namespace

file_report convert_files(const file_request& request, plan_cache* plans) {
  return convert_with(
      request,
      [&request](file_report& report) {
        file_ptr output(std::fopen(request.output.c_str(), "wb"));
        if (output == nullptr)
          report.failures.push_back(
              {failure_kind::output_uncreated, file_role::output, request.output, errno, {}});
        return output;
      },
      plans);
}

// When the names are refused the lambda is not called, and the output parameter itself closes the
// stream on return.
file_report convert_files_into(const file_request& request, file_ptr output, plan_cache* plans) {
  return convert_with(
      request, [&output](file_report&) { return std::move(output); }, plans);
}

}  // namespace tivorna
