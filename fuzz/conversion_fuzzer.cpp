// libFuzzer target over the whole conversion: the bytes of a speech file and of an impulse
// response in, the bytes of the output file out, through the core's own reading, limits,
// convolution and writing, as the tool runs them. Any broken promise aborts, so the fuzzer keeps
// the input that shows it.
//
// Input layout: the first two bytes, little-endian, modulo the count of the remaining bytes plus
// one, give how many of those bytes form the speech; the rest is the impulse response. An input
// that begins as a WAV ("RIFF") or FLAC ("fLaC") file does is read as one, through libsndfile's
// reading from memory. A floating-point file holding NaN, an infinity or a sample of 2^64 or more
// must be refused. An input that begins with "RCPE" goes through the recipe's options at their
// edges instead (recipe_check.h).
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "convert/convert_files.h"
#include "io/audio_file.h"
#include "io/raw_samples.h"
#include "recipe_check.h"

namespace {

using samples = std::vector<std::int16_t>;

void require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "conversion_fuzzer: broken: %s\n", promise);
  std::abort();
}

struct two_inputs {
  std::string speech;
  std::string response;
};

two_inputs split_input(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return {};
  const std::size_t rest = size - 2;
  const std::size_t split = (data[0] | (std::size_t{data[1]} << 8)) % (rest + 1);
  const char* bytes = reinterpret_cast<const char*>(data + 2);
  return {std::string(bytes, split), std::string(bytes + split, rest - split)};
}

tivorna::sample_read read_bytes(std::string bytes, std::size_t max_samples) {
  std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
  require(stream != nullptr, "a memory stream can be opened");
  tivorna::sample_read read = tivorna::read_samples(stream, max_samples);
  std::fclose(stream);
  return read;
}

bool looks_like_audio(const std::string& bytes) {
  return bytes.rfind("RIFF", 0) == 0 || bytes.rfind("fLaC", 0) == 0;
}

// An input as the core opens it: raw bytes as a stream, audio bytes through libsndfile's reading
// from memory.
tivorna::input_source source_of(std::string& bytes, tivorna::memory_bytes& memory) {
  tivorna::input_source source;
  if (looks_like_audio(bytes)) {
    source.kind = tivorna::container::wav;
    source.audio = tivorna::open_audio_in_memory(memory);
  } else {
    source.raw.reset(fmemopen(bytes.data(), bytes.size(), "rb"));
    require(source.raw != nullptr, "a memory stream can be opened");
  }
  return source;
}

struct converted {
  tivorna::file_report report;
  std::string bytes;  // the raw output
};

// The conversion through the core's own steps after opening, as the tool runs it.
converted convert_bytes(std::string speech, std::string response) {
  tivorna::memory_bytes speech_memory{&speech};
  tivorna::memory_bytes response_memory{&response};
  tivorna::input_source speech_source = source_of(speech, speech_memory);
  tivorna::input_source response_source = source_of(response, response_memory);
  converted result;
  const struct {
    const tivorna::input_source* source;
    tivorna::file_role role;
  } inputs[] = {{&speech_source, tivorna::file_role::speech},
                {&response_source, tivorna::file_role::response}};
  for (const auto& input : inputs)
    if (input.source->kind != tivorna::container::raw && input.source->audio.handle == nullptr) {
      result.report.failures.push_back(
          tivorna::failure{tivorna::failure_kind::input_unreadable, input.role, {}, 0, {}});
      return result;
    }
  char* buffer = nullptr;
  std::size_t length = 0;
  std::FILE* output = open_memstream(&buffer, &length);
  require(output != nullptr, "a memory stream can be opened");
  const tivorna::file_request request = tivorna::request_for("speech", "response", "output.raw");
  result.report = tivorna::convert_opened(request, speech_source, response_source, output);
  std::fclose(output);
  result.bytes.assign(buffer, length);
  std::free(buffer);
  return result;
}

std::int16_t little_endian_sample(const std::string& bytes, std::size_t i) {
  const auto low = static_cast<unsigned char>(bytes[2 * i]);
  const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

// Every pair of bytes is one little-endian sample, a trailing odd byte is dropped, and a stream
// that fits the limit reads without error: the status the tool documents for it is 0.
samples read_checked(const std::string& bytes) {
  const tivorna::sample_read read = read_bytes(bytes, std::numeric_limits<std::size_t>::max());
  require(!read.failure && !read.too_long, "bytes that fit read without error");
  require(read.samples.size() == bytes.size() / 2, "sample count = bytes / 2");
  for (std::size_t i = 0; i < read.samples.size(); ++i)
    require(read.samples[i] == little_endian_sample(bytes, i), "samples are little-endian");
  return read.samples;
}

// A stream of exactly the limit fits; one sample more than the limit is refused.
void check_limit(const std::string& bytes) {
  const std::size_t count = bytes.size() / 2;
  require(!read_bytes(bytes, count).too_long, "a stream of exactly the limit fits");
  if (count > 0) require(read_bytes(bytes, count - 1).too_long, "a longer stream is refused");
}

bool is_silent(const samples& s) {
  return std::all_of(s.begin(), s.end(), [](std::int16_t v) { return v == 0; });
}

std::vector<std::int64_t> direct_convolution(const samples& x, const samples& h) {
  std::vector<std::int64_t> full(x.size() + h.size() - 1, 0);
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t j = 0; j < h.size(); ++j) full[i + j] += std::int64_t{x[i]} * h[j];
  return full;
}

struct norms {
  double sum_of_magnitudes = 0;    // |s|_1
  double root_sum_of_squares = 0;  // |s|_2
};

norms norms_of(const samples& s) {
  double squares = 0;
  norms n;
  for (std::int16_t v : s) {
    n.sum_of_magnitudes += std::abs(int{v});
    squares += double(v) * double(v);
  }
  n.root_sum_of_squares = std::sqrt(squares);
  return n;
}

// The output against the exact convolution scaled by its exact peak p. Speech and response share
// one complex transform of L points, so the louder of the two sets the error of both spectra:
// each value errs by at most E = c * eps * (log2 L + 1) * (|x|_1 + |h|_1) * (|x|_2 + |h|_2), with
// c = 8 to spare. The computed value over the computed peak then differs from the exact ratio by
// at most 2E / (p - E), and truncation adds less than one step.
void check_against_direct_sum(const samples& x, const samples& h, const samples& output) {
  const std::vector<std::int64_t> exact = direct_convolution(x, h);
  std::int64_t peak = 0;
  for (std::int64_t v : exact) peak = std::max(peak, v < 0 ? -v : v);
  const double log_size = std::ceil(std::log2(double(exact.size())));
  const norms nx = norms_of(x);
  const norms nh = norms_of(h);
  const double error = 8 * std::numeric_limits<double>::epsilon() * (log_size + 1) *
                       (nx.sum_of_magnitudes + nh.sum_of_magnitudes) *
                       (nx.root_sum_of_squares + nh.root_sum_of_squares);
  if (2 * error >= double(peak)) return;  // the bound says nothing here
  const double tolerance = 1 + 32767 * 2 * error / (double(peak) - error) + 1e-6;
  for (std::size_t i = 0; i < output.size(); ++i) {
    const double wanted = double(exact[i]) / double(peak) * 32767;
    require(std::fabs(output[i] - wanted) <= tolerance, "output = scaled convolution");
  }
}

// The direct sum costs speech * response steps; beyond this the fuzzer would crawl.
constexpr std::size_t max_direct_steps = std::size_t{1} << 20;

samples samples_of_bytes(const std::string& bytes) {
  samples out(bytes.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = little_endian_sample(bytes, i);
  return out;
}

void check_output(const samples& speech, const samples& response, const std::string& bytes,
                  const samples& output) {
  require(bytes.size() == 2 * speech.size(), "output bytes = (speech bytes / 2) * 2");
  for (std::size_t i = 0; i < output.size(); ++i) {
    require(output[i] != -32768, "samples lie in -32767 .. 32767");
    require(little_endian_sample(bytes, i) == output[i], "output is little-endian");
  }
  if (is_silent(speech) || is_silent(response)) {
    require(is_silent(output), "silence in gives silence out");
    return;
  }
  if (speech.size() * response.size() <= max_direct_steps)
    check_against_direct_sum(speech, response, output);
}

// Audio bytes: whatever libsndfile makes of them, the core fails cleanly or writes whole frames
// of samples in range, and silence stays silent.
// The frames and channels an input holds, as the core reads it.
struct shape {
  std::size_t frames = 0;
  int channels = 1;
};

// A few bytes of FLAC can decode to millions of frames; past this many the conversion would
// only spend the fuzzer's memory and time.
constexpr std::size_t max_audio_frames = std::size_t{1} << 18;

shape shape_of(std::string bytes) {
  if (!looks_like_audio(bytes)) return {bytes.size() / 2, 1};
  tivorna::memory_bytes memory{&bytes};
  tivorna::audio_input input = tivorna::open_audio_in_memory(memory);
  if (input.handle == nullptr) return {};
  const tivorna::audio_read read = tivorna::read_audio(input, max_audio_frames);
  if (read.too_long) return {max_audio_frames + 1, 0};
  return {read.samples.frames(), read.samples.channels};
}

sf_count_t oracle_length(void* data) {
  return static_cast<sf_count_t>(static_cast<tivorna::memory_bytes*>(data)->bytes->size());
}
sf_count_t oracle_seek(sf_count_t offset, int whence, void* data) {
  auto* source = static_cast<tivorna::memory_bytes*>(data);
  sf_count_t to = offset;
  if (whence == SEEK_CUR) to += source->position;
  if (whence == SEEK_END) to += oracle_length(data);
  if (to < 0 || to > oracle_length(data)) return -1;
  source->position = to;
  return to;
}
sf_count_t oracle_read(void* out, sf_count_t count, void* data) {
  auto* source = static_cast<tivorna::memory_bytes*>(data);
  const sf_count_t n = std::min(count, oracle_length(data) - source->position);
  std::memcpy(out, source->bytes->data() + source->position, static_cast<std::size_t>(n));
  source->position += n;
  return n;
}
sf_count_t oracle_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t oracle_tell(void* data) { return static_cast<tivorna::memory_bytes*>(data)->position; }

// Whether libsndfile, asked directly, decodes a sample no conversion may take: NaN, an infinity,
// or a magnitude of 2^64 or more (full scale being 1).
bool holds_unusable_sample(std::string bytes) {
  if (!looks_like_audio(bytes)) return false;
  tivorna::memory_bytes memory{&bytes};
  SF_VIRTUAL_IO io{oracle_length, oracle_seek, oracle_read, oracle_write, oracle_tell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
  if (file == nullptr) return false;
  sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
  bool unusable = false;
  std::vector<double> chunk(std::size_t{4096} *
                            static_cast<std::size_t>(std::max(info.channels, 1)));
  std::size_t frames = 0;
  for (sf_count_t got = 0; !unusable && frames <= max_audio_frames &&
                           (got = sf_readf_double(file, chunk.data(), 4096)) > 0;
       frames += static_cast<std::size_t>(got))
    for (sf_count_t i = 0; i < got * info.channels; ++i)
      unusable =
          unusable || !(std::fabs(chunk[static_cast<std::size_t>(i)]) < 18446744073709551616.0);
  sf_close(file);
  return unusable;
}

void check_audio_conversion(const std::string& speech, const std::string& response) {
  const bool unusable = holds_unusable_sample(speech) || holds_unusable_sample(response);
  if (!unusable && (shape_of(speech).channels == 0 || shape_of(response).channels == 0)) return;
  const converted result = convert_bytes(speech, response);
  if (unusable)
    require(!result.report.ok() &&
                result.report.failures.front().kind == tivorna::failure_kind::input_unreadable,
            "a non-finite or huge sample is refused as unreadable");
  if (!result.report.ok()) {
    require(result.bytes.empty(), "a failed conversion writes nothing");
    return;
  }
  const shape s = shape_of(speech);
  const shape h = shape_of(response);
  const auto channels = static_cast<std::size_t>(std::max(s.channels, h.channels));
  require(result.bytes.size() == 2 * s.frames * channels, "output = speech frames * channels");
  for (std::size_t i = 0; i < result.bytes.size() / 2; ++i)
    require(little_endian_sample(result.bytes, i) != -32768, "samples lie in -32767 .. 32767");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (is_recipe_input(data, size)) {
    check_recipe(data, size);
    return 0;
  }
  const two_inputs input = split_input(data, size);
  if (looks_like_audio(input.speech) || looks_like_audio(input.response)) {
    check_audio_conversion(input.speech, input.response);
    return 0;
  }
  const samples speech = read_checked(input.speech);
  const samples response = read_checked(input.response);
  check_limit(input.speech);
  const converted result = convert_bytes(input.speech, input.response);
  require(result.report.ok(), "raw inputs that fit convert without failure");
  check_output(speech, response, result.bytes, samples_of_bytes(result.bytes));
  return 0;
}
