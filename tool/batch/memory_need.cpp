#include "batch/memory_need.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string_view>

#include "core/fast_response.h"
#include "core/reverberate.h"
#include "io/audio_file.h"
#include "io/formats.h"
#include "spectral/blocks.h"
#include "spectral/fast.h"

namespace tivorna {

namespace {

// What every conversion holds whatever its length: stream buffers, libsndfile's state, chunks.
constexpr std::size_t base_need = std::size_t{1} << 20;

std::optional<std::size_t> number_in(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::size_t> number_in_file(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  return number_in(text);
}

// The lowest memory limit ("max" is none) of this process's control group and those above it.
std::optional<std::size_t> control_group_limit() {
  std::ifstream groups("/proc/self/cgroup");
  std::optional<std::size_t> lowest;
  for (std::string line; std::getline(groups, line);) {
    std::string file;
    std::string folder;
    if (line.rfind("0::", 0) == 0) {
      folder = "/sys/fs/cgroup" + line.substr(3);
      file = "memory.max";
    } else if (const std::size_t at = line.find(":memory:"); at != std::string::npos) {
      folder = "/sys/fs/cgroup/memory" + line.substr(at + 8);
      file = "memory.limit_in_bytes";
    } else {
      continue;
    }
    for (;;) {
      if (const auto limit = number_in_file(folder + "/" + file))
        lowest = std::min(lowest.value_or(*limit), *limit);
      const std::size_t slash = folder.find_last_of('/');
      if (slash == std::string::npos || folder.size() <= std::string_view("/sys/fs/cgroup").size())
        break;
      folder.resize(slash);
    }
  }
  return lowest;
}

// The fast convolver's scratch for one channel: its work rows (16 bytes a point), the kept
// spectrum (8), the twiddles of its passes and its joining table (under 20), rounded up.
std::size_t fast_scratch(std::size_t full) {
  return 48 * static_cast<std::size_t>(spectral::fast_transform_size(static_cast<int>(full)));
}

bool takes_fast_transform(std::size_t full, bool fast) {
  return fast && full <= fast_transform_samples;
}

}  // namespace

input_extent extent_of(const std::string& path) {
  input_extent extent;
  // A pipe or a device is read once, by the conversion: nothing of it can be known before.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    extent.known = false;
    return extent;
  }
  if (is_audio(container_of(path))) {
    const audio_input audio = open_audio(path);
    if (audio.handle == nullptr) return extent;
    extent.frames = static_cast<std::size_t>(audio.header.frames);
    extent.channels = audio.header.channels;
    extent.bytes_per_sample = audio.header.sixteen_bits_or_fewer ? 2 : 8;
    return extent;
  }
  if (stat(path.c_str(), &st) == 0) extent.frames = static_cast<std::size_t>(st.st_size) / 2;
  return extent;
}

std::size_t conversion_need(const input_extent& speech, const input_extent& response, bool fast) {
  const std::size_t m = speech.frames;
  const std::size_t k = response.frames;
  if (m == 0 || k == 0) return base_need;
  const auto channels = static_cast<std::size_t>(std::max(speech.channels, response.channels));
  const std::size_t full = m + k - 1;
  const std::size_t inputs =
      m * static_cast<std::size_t>(speech.channels) * speech.bytes_per_sample +
      k * static_cast<std::size_t>(response.channels) * response.bytes_per_sample;
  // Refused as too long once read, before any convolution.
  if (full > max_convolution_samples) return base_need + inputs;
  // The scaled samples, and as many again for their interleaved or encoded copy.
  const std::size_t outputs = 2 * channels * m * sizeof(std::int16_t);
  std::size_t work = 0;
  if (full <= single_transform_samples) {
    const std::size_t points = std::bit_ceil(full);
    work =
        channels * points * sizeof(double) + (m + k) * sizeof(double) + points * 2 * sizeof(double);
  } else {
    // The convolution counted as doubles, an upper bound for 16-bit inputs held in floats.
    work = channels * full * sizeof(double) + k * sizeof(double) +
           spectral::block_convolution_bytes(static_cast<int>(m), static_cast<int>(k));
  }
  // A fast conversion may be convolved again on the exact paths (after its own memory is gone).
  if (takes_fast_transform(full, fast))
    work = std::max(
        work, channels * full * sizeof(double) + (m + k) * sizeof(double) + fast_scratch(full));
  return base_need + inputs + work + outputs;
}

int transform_points(const input_extent& speech, const input_extent& response) {
  if (speech.frames == 0 || response.frames == 0) return 0;
  const std::size_t full = speech.frames + response.frames - 1;
  return full <= single_transform_samples ? static_cast<int>(std::bit_ceil(full)) : 0;
}

std::size_t default_memory_budget() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  std::size_t memory = pages > 0 && page_size > 0
                           ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(page_size)
                           : std::size_t{4} << 30;
  if (const auto limit = control_group_limit()) memory = std::min(memory, *limit);
  return std::max<std::size_t>(memory / 2, std::size_t{64} << 20);
}

std::size_t augmentation_need(const input_extent& speech, const input_extent& response,
                              const input_extent* noise, bool early) {
  std::size_t need = 0;
  if (noise != nullptr) need += noise->frames * std::size_t(noise->channels) * sizeof(double);
  if (early) {
    // The block convolution's own arrays stay below 12 MiB for a response this short.
    constexpr std::size_t block_arrays = std::size_t{12} << 20;
    const std::size_t channels = std::size_t(std::max(speech.channels, response.channels));
    need += speech.frames * channels * (sizeof(double) + sizeof(std::int16_t)) + block_arrays;
  }
  return need;
}

}  // namespace tivorna
