/*
 * Turns pairs of bytes, low byte first, into 16-bit samples and back, a chunk at a time. Values
 * are built and split by shifts, so the host's byte order doesn't matter. The file's size, where
 * known, only sets the room reserved at the start: the limit is checked again against what really
 * arrives.
 */
#include "io/raw_samples.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "io/large_vector.h"

namespace tivorna {

namespace {

constexpr std::size_t chunk_bytes = 1 << 16;

// The high byte carries the sign: FE then FF makes 0xFFFE, which is -2.
std::int16_t sample_from_bytes(unsigned char low, unsigned char high) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

// The length of a regular file, to size the buffer once; 0 when it can't be known.
std::size_t expected_samples(std::FILE* stream) {
  struct stat info {};
  if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return 0;
  return static_cast<std::size_t>(info.st_size) / 2;
}

}  // namespace

sample_read read_samples(std::FILE* stream, std::size_t max_samples) {
  sample_read result;
  const std::size_t expected = expected_samples(stream);
  if (expected > max_samples) {
    result.too_long = true;
    return result;
  }
  reserve_large(result.samples, expected);

  std::array<unsigned char, chunk_bytes + 1> bytes{};
  errno = 0;
  std::size_t held = 0;  // a byte left over from the previous chunk, waiting for its partner
  for (;;) {
    const std::size_t got = std::fread(bytes.data() + held, 1, chunk_bytes, stream);
    const std::size_t available = held + got;
    const std::size_t pairs = available / 2;
    // Checked before the resize, so samples never grows past the limit, even for a pipe, whose
    // expected length is 0.
    if (result.samples.size() + pairs > max_samples) {
      result.too_long = true;
      return result;
    }
    const std::size_t before = result.samples.size();
    result.samples.resize(before + pairs);
    std::int16_t* out = result.samples.data() + before;
    for (std::size_t i = 0; i < pairs; ++i)
      out[i] = sample_from_bytes(bytes[2 * i], bytes[2 * i + 1]);
    held = available % 2;
    if (held != 0) bytes[0] = bytes[available - 1];
    // fread gives less than asked only at the end or on an error. ferror below tells the two
    // apart, and the samples read before an error are kept.
    if (got < chunk_bytes) break;
  }
  if (std::ferror(stream)) result.failure = system_failure(errno != 0 ? errno : EIO);
  return result;
}

io_status write_samples(std::FILE* stream, const std::int16_t* samples, std::size_t count) {
  std::array<unsigned char, chunk_bytes> bytes{};
  while (count > 0) {
    const std::size_t n = count < chunk_bytes / 2 ? count : chunk_bytes / 2;
    for (std::size_t i = 0; i < n; ++i) {
      const auto bits = static_cast<std::uint16_t>(samples[i]);
      bytes[2 * i] = static_cast<unsigned char>(bits & 0xffu);
      bytes[2 * i + 1] = static_cast<unsigned char>(bits >> 8);
    }
    // Bytes that fwrite took may still wait in the stream's buffer, so a full disk may show only
    // at a later flush or close.
    if (std::fwrite(bytes.data(), 1, 2 * n, stream) != 2 * n)
      return system_failure(errno != 0 ? errno : EIO);
    samples += n;
    count -= n;
  }
  return std::nullopt;
}

}  // namespace tivorna
