/*
 * Decodes a string of bytes into one conversion with extreme settings, runs it on memory streams
 * and aborts the process at the first broken promise about its result. is_recipe_input looks for
 * the mark, and check_recipe then skips those bytes without testing them again. The bytes after
 * the header become raw speech, response and noise, whose strings have to outlive the conversion
 * because the input streams read them in place. After the run the written bytes and the report are
 * checked against the same settings that were decoded.
 */
#include "recipe_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "convert/convert_opened.h"

namespace {

void require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "conversion_fuzzer (recipe): broken: %s\n", promise);
  std::abort();
}

constexpr char mark[] = {'R', 'C', 'P', 'E'};
// 29 bytes: the mark, one of flags, four table choices, the seed, the spare double and two 16-bit
// splits.
constexpr std::size_t header = sizeof mark + 1 + 4 + 8 + 8 + 4;

constexpr double largest = std::numeric_limits<double>::max();
constexpr double ratios[] = {0,     5,     -5,     20,      -600,     -700,   -3000,  3000,
                             1e300, 1e308, -1e308, largest, -largest, 5e-324, -5e-324};
constexpr double offsets[] = {0,      0.5,     -0.25,    1e9,    1e300,  1e308,
                              -1e308, largest, -largest, 5e-324, 1e-300, 9.2e18};
constexpr int rates[] = {0, 1, 8000, 16000, 655350, 700000, 2147483647};

double double_at(const std::uint8_t* p) {
  double value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// An index past the table selects the spare: of the 15 ratios, 14 is the last entry and 15 already
// takes the spare. A spare that is NaN or infinite becomes 0, since a NaN could not be ordered
// into low and high.
template <std::size_t N>
double picked(const double (&table)[N], std::uint8_t index, double spare) {
  if (index < N) return table[index];
  return std::isfinite(spare) ? spare : 0.0;
}

// The stream allocates buffer itself and may move it as it grows, so the destructor closes the
// stream before freeing it.
struct memory_output {
  char* buffer = nullptr;
  std::size_t length = 0;
  std::FILE* stream = nullptr;
  memory_output() : stream(open_memstream(&buffer, &length)) {
    require(stream != nullptr, "a memory stream can be opened");
  }
  ~memory_output() {
    if (stream != nullptr) std::fclose(stream);
    std::free(buffer);
  }
  // buffer and length are only up to date after a flush or a close.
  std::string bytes() {
    std::fflush(stream);
    return std::string(buffer, length);
  }
};

tivorna::input_source raw_source(std::string& bytes) {
  tivorna::input_source source;
  source.raw.reset(fmemopen(bytes.data(), bytes.size(), "rb"));
  require(source.raw != nullptr, "a memory stream can be opened");
  return source;
}

bool is_refusal(tivorna::failure_kind kind) {
  return kind == tivorna::failure_kind::noise_unreachable ||
         kind == tivorna::failure_kind::offset_uncountable;
}

}  // namespace

bool is_recipe_input(const std::uint8_t* data, std::size_t size) {
  return size >= sizeof mark && std::memcmp(data, mark, sizeof mark) == 0;
}

void check_recipe(const std::uint8_t* data, std::size_t size) {
  if (size < header) return;
  const std::uint8_t* p = data + sizeof mark;
  const std::uint8_t flags = p[0];
  std::uint64_t seed = 0;
  std::memcpy(&seed, p + 5, sizeof seed);
  const double spare = double_at(p + 13);
  double low = picked(ratios, p[1], spare);
  double high = picked(ratios, p[2], spare);
  // The two ends are chosen independently, so they are put in order here; the check of the drawn
  // SNR at the end relies on it.
  if (high < low) std::swap(low, high);
  const double offset = picked(offsets, p[3], spare);
  const int rate = rates[p[4] % (sizeof rates / sizeof rates[0])];
  const std::size_t rest = size - header;
  const auto* body = reinterpret_cast<const char*>(data + header);
  // The remainders keep both splits within the rest, and any part may be empty. With 10 bytes
  // left, splits of 25 and 9 give first = 25 % 11 = 3 and second = 3 + 9 % 8 = 4: 3 bytes of
  // speech, 1 of response, 6 of noise.
  const std::size_t first = (p[21] | (std::size_t{p[22]} << 8)) % (rest + 1);
  const std::size_t second = first + (p[23] | (std::size_t{p[24]} << 8)) % (rest - first + 1);
  std::string speech(body, first), response(body + first, second - first),
      noise(body + second, rest - second);

  tivorna::conversion_settings settings;
  settings.align = (flags & 1) != 0;
  settings.level = (flags & 2) != 0 ? tivorna::level_rule::speech : tivorna::level_rule::peak;
  tivorna::file_request request =
      tivorna::request_for("speech", "response", "output.raw", settings, rate);
  request.recipe.noise = "noise";
  request.recipe.snr = tivorna::snr_choice{low, high};
  request.recipe.noise_offset = {(flags & 8) != 0, offset};
  if ((flags & 4) != 0) request.recipe.early = "early.raw";
  request.recipe.seed = seed;

  tivorna::opened_files files;
  files.speech = raw_source(speech);
  files.response = raw_source(response);
  files.noise = raw_source(noise);
  memory_output output;
  memory_output early;
  files.output = output.stream;
  if ((flags & 4) != 0) files.early = early.stream;
  const tivorna::file_report report = tivorna::convert_opened(request, files);

  if (!report.ok()) {
    require(is_refusal(report.failures.front().kind), "raw inputs fail only as a refusal");
    require(output.bytes().empty() && early.bytes().empty(), "a refusal writes nothing");
    return;
  }
  const std::string out = output.bytes();
  // An odd last byte is no sample: 5 bytes of speech must give 4 bytes of output.
  require(out.size() == speech.size() / 2 * 2, "output = speech samples");
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
    // Joined low byte first, whatever the host's order: 0x00 then 0x80 gives -32768, the one
    // 16-bit value refused.
    const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(
        static_cast<unsigned char>(out[i]) | (static_cast<unsigned char>(out[i + 1]) << 8)));
    require(v != -32768, "samples lie in -32767 .. 32767");
  }
  if ((flags & 4) != 0) require(early.bytes().size() == out.size(), "early = speech samples");
  require(std::isfinite(report.scale) && std::isfinite(report.noise_gain) &&
              std::isfinite(report.error_units),
          "the report's figures are finite");
  if (report.snr_db)
    require(*report.snr_db >= low && *report.snr_db <= high, "the SNR lies in its range");
  // Noise of 7 bytes holds 3 samples, so offsets 0 to 2 pass; below 2 bytes there is no sample to
  // start at.
  if (noise.size() >= 2) require(report.noise_offset < noise.size() / 2, "the offset is a sample");
}
