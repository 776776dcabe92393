/*
 * Reads a response file into samples and measures its channels. measure_response_file settles
 * whether the file is raw, has read_response pick the matching reader, then hands the samples and
 * the rate to measure_sound. Failures from the readers travel up unchanged in the variant, while
 * warnings gather in the caller's vector.
 */
#include "rooms/response_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

#include "core/convolution.h"
#include "io/audio_file.h"
#include "io/formats.h"
#include "io/raw_samples.h"

namespace tivorna {

namespace {

// unique_ptr doesn't call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct stream_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

failure response_failure(failure_kind kind, const std::string& path, int error = 0,
                         std::string detail = {}) {
  return {kind, file_role::response, path, error, std::move(detail)};
}

std::variant<sound, failure> read_raw_response(const std::string& path) {
  const std::unique_ptr<std::FILE, stream_closer> stream(std::fopen(path.c_str(), "rb"));
  if (stream == nullptr) return response_failure(failure_kind::input_unopened, path, errno);
  sample_read read = read_samples(stream.get(), max_convolution_samples);
  if (read.too_long) return response_failure(failure_kind::input_too_long, path);
  if (read.failure)
    return response_failure(failure_kind::input_unreadable, path, read.failure->error,
                            read.failure->detail);
  // Only the samples are filled in here: raw data states no rate, so measure_response_file uses
  // the one it was given.
  sound s;
  s.samples = std::move(read.samples);
  return s;
}

std::variant<sound, failure> read_audio_response(const std::string& path,
                                                 std::vector<notice>& warnings) {
  audio_input input = open_audio(path);
  if (input.handle == nullptr)
    return response_failure(failure_kind::input_unreadable, path, input.failure->error,
                            input.failure->detail);
  audio_read read = read_audio(input, max_convolution_samples);
  if (read.too_long) return response_failure(failure_kind::input_too_long, path);
  if (read.failure)
    return response_failure(failure_kind::input_unreadable, path, read.failure->error,
                            read.failure->detail);
  // A short file is still a success, with a warning. The frames must be counted before the samples
  // are moved out below.
  if (read.shorter_than_header) warnings.push_back(header_claims_more(path, read.samples.frames()));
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
  // Refused before reading, so a raw response without a rate reports the missing rate even if the
  // file doesn't exist.
  if (raw && rate <= 0) return rate_missing(path);
  std::variant<sound, failure> read = read_response(path, warnings);
  if (auto* f = std::get_if<failure>(&read)) return std::move(*f);
  const sound& response = std::get<sound>(read);
  measured_response measured;
  // An audio file's own rate wins: given 16000, a file at 48000 is measured at 48000, and its
  // windows are counted in samples at that rate.
  measured.rate = raw ? rate : response.rate;
  if (measured.rate <= 0) return rate_missing(path);
  measured.samples = response.frames();
  measured.channels = measure_sound(response, measured.rate);
  return measured;
}

}  // namespace tivorna
