#include "io/audio_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "io/large_vector.h"

namespace tivorna {

// A stream's bytes, read whole, and the reading position in them.
struct held_bytes {
  std::string bytes;
  memory_bytes source{&bytes};
};

struct audio_handle {
  SNDFILE* file;
  SF_INFO info;
  std::unique_ptr<held_bytes> held;  // a pipe's bytes, which file reads; freed after it is closed
};

void audio_handle_closer::operator()(audio_handle* handle) const {
  sf_close(handle->file);
  delete handle;
}

namespace {

struct sndfile_closer {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using sndfile_ptr = std::unique_ptr<SNDFILE, sndfile_closer>;

// libsndfile notes in its log where a data chunk claims more than the file holds (a line such
// as "data : 6400 (should be 1956)"), and reads what is there.
bool header_claims_more(SNDFILE* file) {
  std::array<char, 8192> log{};
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  for (const char* line = log.data(); line != nullptr && *line != 0;) {
    const char* end = std::strchr(line, '\n');
    const std::string text(line, end != nullptr ? end : line + std::strlen(line));
    if (text.rfind("data", 0) == 0 && text.find("should be") != std::string::npos) return true;
    line = end != nullptr ? end + 1 : nullptr;
  }
  return false;
}

constexpr sf_count_t chunk_frames = 1 << 14;

// Room taken before any frame is read. A header's frame count is only a claim (a few bytes may
// claim hours), so beyond this the arrays grow with the frames that really arrive.
constexpr std::size_t trusted_samples = std::size_t{1} << 22;

// Samples read as doubles (full scale 1) are taken below 2^64 in magnitude: every sum and
// square the conversion forms of them then stays finite. NaN and infinity have no place in a
// recording, and would otherwise give silence or a gap.
constexpr double sample_limit = 18446744073709551616.0;

// The first sample of n interleaved frames, beginning at frame first, that is not such a value.
std::string unusable_sample(const double* chunk, std::size_t n, std::size_t width,
                            std::size_t first) {
  for (std::size_t i = 0; i < n * width; ++i) {
    if (std::fabs(chunk[i]) < sample_limit) continue;
    char text[200];
    std::snprintf(text, sizeof text, "frame %zu (channel %zu) holds %g", first + i / width,
                  i % width, chunk[i]);
    return std::string(text) +
           ": floating-point samples must be finite and below 2^64 in magnitude";
  }
  return {};
}

// Interleaved frames, read chunk by chunk, at most frames of them, into one array per channel,
// then channel after channel into planar (a mono file's array is planar already). Doubles are
// checked as they arrive, so a bad sample is named before the rest is read.
template <class T, class Read>
io_status read_planar(SNDFILE* file, int channels, std::size_t frames, std::vector<T>& planar,
                      Read read, double scale) {
  const auto width = static_cast<std::size_t>(channels);
  std::vector<std::vector<T>> columns(width);
  for (auto& column : columns) reserve_large(column, std::min(frames, trusted_samples / width));
  std::vector<T> chunk(static_cast<std::size_t>(chunk_frames) * width);
  std::size_t done = 0;
  while (done < frames) {
    const sf_count_t got = read(file, chunk.data(), chunk_frames);
    if (got <= 0) break;
    const std::size_t n = std::min(static_cast<std::size_t>(got), frames - done);
    if constexpr (std::is_same_v<T, double>)
      if (std::string bad = unusable_sample(chunk.data(), n, width, done); !bad.empty())
        return library_failure(std::move(bad));
    for (std::size_t c = 0; c < width; ++c)
      for (std::size_t f = 0; f < n; ++f)
        columns[c].push_back(static_cast<T>(chunk[f * width + c] * scale));
    done += n;
  }
  if (sf_error(file) != SF_ERR_NO_ERROR) return library_failure(sf_strerror(file));
  if (width == 1) {
    planar = std::move(columns[0]);
    return std::nullopt;
  }
  reserve_large(planar, done * width);
  for (auto& column : columns) {
    planar.insert(planar.end(), column.begin(), column.end());
    std::vector<T>().swap(column);
  }
  return std::nullopt;
}

sf_count_t memory_length(void* data) {
  return static_cast<sf_count_t>(static_cast<memory_bytes*>(data)->bytes->size());
}
sf_count_t memory_seek(sf_count_t offset, int whence, void* data) {
  auto* source = static_cast<memory_bytes*>(data);
  const sf_count_t length = memory_length(data);
  sf_count_t to = offset;
  if (whence == SEEK_CUR) to += source->position;
  if (whence == SEEK_END) to += length;
  if (to < 0 || to > length) return -1;
  source->position = to;
  return to;
}
sf_count_t memory_read(void* out, sf_count_t count, void* data) {
  auto* source = static_cast<memory_bytes*>(data);
  const sf_count_t n = std::min(count, memory_length(data) - source->position);
  std::memcpy(out, source->bytes->data() + source->position, static_cast<std::size_t>(n));
  source->position += n;
  return n;
}
sf_count_t memory_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t memory_tell(void* data) { return static_cast<memory_bytes*>(data)->position; }

bool is_sixteen_bits_or_fewer(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return true;
    default:
      return false;
  }
}

audio_input opened(SNDFILE* file, const SF_INFO& info) {
  audio_input input;
  if (file == nullptr) {
    input.failure = library_failure(sf_strerror(nullptr));
    return input;
  }
  input.handle.reset(new audio_handle{file, info, nullptr});
  if (info.channels < 1 || info.frames < 0) {
    input.handle.reset();
    input.failure = library_failure("the file holds no channel");
    return input;
  }
  input.header = {info.frames, info.channels, info.samplerate,
                  is_sixteen_bits_or_fewer(info.format)};
  return input;
}

// An encoder's output held in memory, for an output that can't seek back to finish a header (a
// pipe).
struct memory_output {
  std::string bytes;
  sf_count_t position = 0;
};
sf_count_t output_length(void* data) {
  return static_cast<sf_count_t>(static_cast<memory_output*>(data)->bytes.size());
}
sf_count_t output_seek(sf_count_t offset, int whence, void* data) {
  auto* out = static_cast<memory_output*>(data);
  sf_count_t to = offset;
  if (whence == SEEK_CUR) to += out->position;
  if (whence == SEEK_END) to += output_length(data);
  if (to < 0) return -1;
  out->position = to;
  return to;
}
sf_count_t output_read(void* into, sf_count_t count, void* data) {
  auto* out = static_cast<memory_output*>(data);
  const sf_count_t n =
      std::max<sf_count_t>(0, std::min(count, output_length(data) - out->position));
  std::memcpy(into, out->bytes.data() + out->position, static_cast<std::size_t>(n));
  out->position += n;
  return n;
}
sf_count_t output_write(const void* from, sf_count_t count, void* data) {
  auto* out = static_cast<memory_output*>(data);
  const auto end = static_cast<std::size_t>(out->position + count);
  if (end > out->bytes.size()) out->bytes.resize(end);
  std::memcpy(out->bytes.data() + out->position, from, static_cast<std::size_t>(count));
  out->position += count;
  return count;
}
sf_count_t output_tell(void* data) { return static_cast<memory_output*>(data)->position; }

bool is_regular_file(std::FILE* file) {
  struct stat info {};
  return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

io_status write_frames(SNDFILE* file, int channels, std::size_t frames,
                       const std::int16_t* samples) {
  std::vector<std::int16_t> chunk(static_cast<std::size_t>(chunk_frames) *
                                  static_cast<std::size_t>(channels));
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min(frames - done, static_cast<std::size_t>(chunk_frames));
    for (std::size_t f = 0; f < n; ++f)
      for (int c = 0; c < channels; ++c)
        chunk[f * static_cast<std::size_t>(channels) + c] =
            samples[static_cast<std::size_t>(c) * frames + done + f];
    if (sf_writef_short(file, chunk.data(), static_cast<sf_count_t>(n)) !=
        static_cast<sf_count_t>(n))
      return library_failure(sf_strerror(file));
    done += n;
  }
  if (sf_error(file) != SF_ERR_NO_ERROR) return library_failure(sf_strerror(file));
  return std::nullopt;
}

// Encodes in memory, then copies the whole file to the output.
io_status write_through_memory(std::FILE* output, SF_INFO info, int channels, std::size_t frames,
                               const std::int16_t* samples) {
  memory_output memory;
  SF_VIRTUAL_IO io{output_length, output_seek, output_read, output_write, output_tell};
  sndfile_ptr file(sf_open_virtual(&io, SFM_WRITE, &info, &memory));
  if (file == nullptr) return library_failure(sf_strerror(nullptr));
  if (io_status failed = write_frames(file.get(), channels, frames, samples)) return failed;
  if (const int closed = sf_close(file.release()); closed != 0)
    return library_failure(sf_error_number(closed));
  if (std::fwrite(memory.bytes.data(), 1, memory.bytes.size(), output) != memory.bytes.size())
    return system_failure(errno != 0 ? errno : EIO);
  return std::nullopt;
}

int sndfile_format(container kind) {
  return (kind == container::flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
}

}  // namespace

audio_input open_audio_in_memory(memory_bytes& source) {
  SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &source);
  return opened(file, info);
}

namespace {

audio_input open_stream_in_memory(const std::string& path) {
  auto held = std::make_unique<held_bytes>();
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int error = descriptor < 0 ? errno : 0;
  if (descriptor >= 0) {
    std::array<char, 1 << 16> buffer{};
    for (;;) {
      const ssize_t got = read(descriptor, buffer.data(), buffer.size());
      if (got > 0) {
        held->bytes.append(buffer.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        error = got == 0 ? 0 : errno;
        break;
      }
    }
    close(descriptor);
  }
  audio_input input;
  if (error != 0) {
    input.failure = system_failure(error);
    return input;
  }
  input = open_audio_in_memory(held->source);
  if (input.handle) input.handle->held = std::move(held);
  return input;
}

}  // namespace

audio_input open_audio(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return open_stream_in_memory(path);
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  return opened(file, info);
}

audio_read read_audio(audio_input& input, std::size_t max_frames) {
  audio_read result;
  const SF_INFO& info = input.handle->info;
  // A stream that could not tell its length (libsndfile says SF_COUNT_MAX) is read to its end,
  // one frame past the most taken, to see whether it is longer.
  const bool length_unknown = info.frames == SF_COUNT_MAX;
  const auto frames = length_unknown ? max_frames + 1 : static_cast<std::size_t>(info.frames);
  if (frames > max_frames && !length_unknown) {
    result.too_long = true;
    return result;
  }
  SNDFILE* file = input.handle->file;
  const int channels = info.channels;
  result.samples.channels = channels;
  result.samples.rate = info.samplerate;
  if (input.header.sixteen_bits_or_fewer) {
    std::vector<std::int16_t> planar;
    result.failure = read_planar(file, channels, frames, planar, sf_readf_short, 1.0);
    result.samples.samples = std::move(planar);
  } else {
    // Normalised reading divides by a power of two (2^15 for 16 bits, 2^31 for 24 and 32), so
    // the product with 2^15 gives back 16-bit steps exactly.
    sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    std::vector<double> planar;
    result.failure = read_planar(file, channels, frames, planar, sf_readf_double, 32768.0);
    result.samples.samples = std::move(planar);
  }
  if (length_unknown && result.samples.frames() > max_frames) {
    result.samples = sound{};
    result.too_long = true;
    return result;
  }
  result.shorter_than_header = !result.failure && !length_unknown &&
                               (result.samples.frames() < frames || header_claims_more(file));
  return result;
}

// sf_format_check passes any rate; the FLAC encoder refuses one above this when it is opened.
constexpr int highest_flac_rate = 655350;

bool holds_rate(container kind, int rate) {
  return rate > 0 && (kind != container::flac || rate <= highest_flac_rate);
}

io_status write_audio(std::FILE* output, container kind, int rate, int channels, std::size_t frames,
                      const std::int16_t* samples) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = sndfile_format(kind);
  if (sf_format_check(&info) == SF_FALSE)
    return library_failure("no such audio format for these channels");
  if (!is_regular_file(output))
    return write_through_memory(output, info, channels, frames, samples);
  std::fflush(output);
  sndfile_ptr file(sf_open_fd(fileno(output), SFM_WRITE, &info, SF_FALSE));
  if (file == nullptr) return library_failure(sf_strerror(nullptr));
  if (io_status failed = write_frames(file.get(), channels, frames, samples)) return failed;
  if (const int closed = sf_close(file.release()); closed != 0)
    return library_failure(sf_error_number(closed));
  return std::nullopt;
}

}  // namespace tivorna
