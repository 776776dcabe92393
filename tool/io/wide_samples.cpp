/*
 * Writes 24-bit and float samples, held channel after channel, as interleaved frames, either as
 * bare bytes or through libsndfile. Both ways draw on one loop that copies a bounded chunk of
 * frames at a time and hands it to a writer, which may change the copy. The audio way encodes
 * straight into a regular file; for any other output it encodes into memory through a set of
 * callbacks, and copies the result out only once the encoder has closed without an error.
 */
#include "io/wide_samples.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace tivorna {

namespace {

// Bounds the extra memory whatever the length: two channels of floats take 16384 * 2 * 4 = 131072
// bytes a chunk.
constexpr std::size_t chunk_frames = 1 << 14;

// Calls put(interleaved, n) for each run of at most chunk_frames frames; put may change them.
template <class T, class Put>
bool interleaved_chunks(int channels, std::size_t frames, const T* samples, Put put) {
  const auto width = static_cast<std::size_t>(channels);
  std::vector<T> chunk(chunk_frames * width);
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min(frames - done, chunk_frames);
    // Channel c starts at samples[c * frames]. With 2 channels of 3 frames, the second channel's
    // frame 1 is read from 1 * 3 + 0 + 1 = 4 and lands in chunk[1 * 2 + 1], after the first
    // channel's frame 1.
    for (std::size_t f = 0; f < n; ++f)
      for (std::size_t c = 0; c < width; ++c) chunk[f * width + c] = samples[c * frames + done + f];
    if (!put(chunk.data(), n)) return false;
    done += n;
  }
  return true;
}

// bits_of gives a sample's 32 bits, of which the lowest Width bytes are written, lowest first, so
// Width can be 4 at most. With Width 3, -2 is 0xFFFFFFFE and goes out as FE FF FF.
template <std::size_t Width, class T, class Bits>
bool write_raw_bytes(std::FILE* output, int channels, std::size_t frames, const T* samples,
                     Bits bits_of) {
  std::vector<unsigned char> bytes;
  return interleaved_chunks(channels, frames, samples, [&](T* chunk, std::size_t n) {
    const std::size_t count = n * static_cast<std::size_t>(channels);
    bytes.resize(count * Width);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t bits = bits_of(chunk[i]);
      for (std::size_t b = 0; b < Width; ++b)
        bytes[i * Width + b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    return std::fwrite(bytes.data(), 1, bytes.size(), output) == bytes.size();
  });
}

// Closes the file when encode returns early; on the full path encode releases the handle and
// closes it itself, to see the result.
struct sndfile_closer {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using sndfile_ptr = std::unique_ptr<SNDFILE, sndfile_closer>;

// An encoder's output held in memory, for an output that can't seek back to finish a header.
struct memory_sink {
  std::string bytes;
  sf_count_t position = 0;
};
sf_count_t sink_length(void* data) {
  return static_cast<sf_count_t>(static_cast<memory_sink*>(data)->bytes.size());
}
// SEEK_SET needs no adjustment. A target before the start is refused and leaves the position as it
// was; one past the end is allowed, and the bytes grow only at the next write.
sf_count_t sink_seek(sf_count_t offset, int whence, void* data) {
  auto* sink = static_cast<memory_sink*>(data);
  sf_count_t to = offset;
  if (whence == SEEK_CUR) to += sink->position;
  if (whence == SEEK_END) to += sink_length(data);
  if (to < 0) return -1;
  sink->position = to;
  return to;
}
sf_count_t sink_read(void* into, sf_count_t count, void* data) {
  auto* sink = static_cast<memory_sink*>(data);
  // Nothing is left to read at or past the end, so the count is held at 0 there rather than going
  // negative.
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, sink_length(data) - sink->position));
  std::memcpy(into, sink->bytes.data() + sink->position, static_cast<std::size_t>(n));
  sink->position += n;
  return n;
}
sf_count_t sink_write(const void* from, sf_count_t count, void* data) {
  auto* sink = static_cast<memory_sink*>(data);
  const auto end = static_cast<std::size_t>(sink->position + count);
  // Grows only when the write passes the end: a header rewritten at the start keeps all that
  // follows it. After a seek past the end, resize fills the gap with zeros.
  if (end > sink->bytes.size()) sink->bytes.resize(end);
  std::memcpy(sink->bytes.data() + sink->position, from, static_cast<std::size_t>(count));
  sink->position += count;
  return count;
}
sf_count_t sink_tell(void* data) { return static_cast<memory_sink*>(data)->position; }

bool is_regular_file(std::FILE* file) {
  struct stat info {};
  return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

// The write functions count frames, not samples, so a whole chunk returns n whatever the number of
// channels. sf_error is asked as well, and its words are copied into a string while the handle is
// still open.
template <class T, class Write>
std::string write_frames(SNDFILE* file, int channels, std::size_t frames, const T* samples,
                         Write write) {
  const bool whole = interleaved_chunks(channels, frames, samples, [&](T* chunk, std::size_t n) {
    return write(file, chunk, static_cast<sf_count_t>(n)) == static_cast<sf_count_t>(n);
  });
  if (!whole || sf_error(file) != SF_ERR_NO_ERROR) return sf_strerror(file);
  return {};
}

// Opens the encoder on output (or on memory for a pipe), writes, closes, and copies from memory.
template <class T, class Write>
std::string encode(std::FILE* output, SF_INFO info, std::size_t frames, const T* samples,
                   Write write) {
  if (sf_format_check(&info) == SF_FALSE) return "no such audio format for these channels";
  // Declared before file, so that an early return closes the encoder, which may still write here,
  // before the memory goes.
  memory_sink memory;
  SF_VIRTUAL_IO io{sink_length, sink_seek, sink_read, sink_write, sink_tell};
  const bool in_memory = !is_regular_file(output);
  // libsndfile writes to the descriptor itself, past the stream's buffer, so whatever the buffer
  // holds has to go out first.
  if (!in_memory) std::fflush(output);
  // SF_FALSE leaves the descriptor open after sf_close: output still belongs to the caller.
  sndfile_ptr file(in_memory ? sf_open_virtual(&io, SFM_WRITE, &info, &memory)
                             : sf_open_fd(fileno(output), SFM_WRITE, &info, SF_FALSE));
  if (file == nullptr) return sf_strerror(nullptr);
  if (std::string error = write_frames(file.get(), info.channels, frames, samples, write);
      !error.empty())
    return error;
  // Closing finishes the header and can fail itself, so it comes before the memory is copied out.
  // The handle is gone by then, hence the words are looked up by error number.
  if (const int closed = sf_close(file.release()); closed != 0) return sf_error_number(closed);
  if (in_memory &&
      std::fwrite(memory.bytes.data(), 1, memory.bytes.size(), output) != memory.bytes.size())
    return std::strerror(errno != 0 ? errno : EIO);
  return {};
}

// Every kind but flac is taken as WAV; subformat adds the sample type to the container's bits.
SF_INFO info_of(container kind, int rate, int channels, int subformat) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = (kind == container::flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | subformat;
  return info;
}

}  // namespace

bool write_raw_s24(std::FILE* output, int channels, std::size_t frames,
                   const std::int32_t* samples) {
  return write_raw_bytes<3>(output, channels, frames, samples,
                            [](std::int32_t v) { return static_cast<std::uint32_t>(v); });
}

// The float's own bits are written, unscaled: 1.0 is 0x3F800000 and goes out as 00 00 80 3F.
bool write_raw_f32(std::FILE* output, int channels, std::size_t frames, const float* samples) {
  return write_raw_bytes<4>(output, channels, frames, samples,
                            [](float v) { return std::bit_cast<std::uint32_t>(v); });
}

std::string write_audio_s24(std::FILE* output, container kind, int rate, int channels,
                            std::size_t frames, const std::int32_t* samples) {
  // libsndfile's int samples span 32 bits: a 24-bit file keeps the top 24 of them, so each
  // sample goes in 256 times larger and comes out exactly.
  const auto width = static_cast<std::size_t>(channels);
  return encode(output, info_of(kind, rate, channels, SF_FORMAT_PCM_24), frames, samples,
                [width](SNDFILE* file, int* chunk, sf_count_t n) {
                  // n counts frames, so the loop covers n * width samples. It scales the chunk's
                  // copy, not the caller's samples: -1 becomes -256, and the lowest value,
                  // -8388608, becomes -2147483648, the least an int holds.
                  for (std::size_t i = 0; i < std::size_t(n) * width; ++i)
                    chunk[i] = static_cast<int>(static_cast<std::uint32_t>(chunk[i]) << 8);
                  return sf_writef_int(file, chunk, n);
                });
}

std::string write_audio_f32(std::FILE* output, container kind, int rate, int channels,
                            std::size_t frames, const float* samples) {
  // Refused before encode is called, so nothing has reached the output.
  if (kind == container::flac) return "a FLAC file holds no floating-point samples";
  return encode(
      output, info_of(kind, rate, channels, SF_FORMAT_FLOAT), frames, samples,
      [](SNDFILE* file, float* chunk, sf_count_t n) { return sf_writef_float(file, chunk, n); });
}

}  // namespace tivorna
