// How much memory a line of a batch will take, and what a batch may use by default.
#ifndef TIVORNA_BATCH_MEMORY_NEED_H
#define TIVORNA_BATCH_MEMORY_NEED_H

#include <cstddef>
#include <string>

namespace tivorna {

// An input's size as far as it can be known without reading its samples.
struct input_extent {
  std::size_t frames = 0;  // 0 for a file that isn't there or can't be read
  int channels = 1;
  std::size_t bytes_per_sample = 2;  // as the conversion holds them: 2, or 8 for wider formats
  bool known = true;                 // false for a pipe or a device, of any length
};

// From a raw file's size or an audio file's header.
input_extent extent_of(const std::string& path);

// The bytes a conversion of these inputs holds at its peak, plans aside: the samples read, every
// channel's convolution (kept until all are scaled together), the values and the transform of
// the channel being convolved, and the samples written; with fast, the larger of the fast
// arithmetic's and the exact paths'.
std::size_t conversion_need(const input_extent& speech, const input_extent& response,
                            bool fast = false);

// What a noise and an early target add to that: the noise as doubles (resampled or not), and
// the early target's convolutions, samples and block transforms.
std::size_t augmentation_need(const input_extent& speech, const input_extent& response,
                              const input_extent* noise, bool early);

// The points of the one transform the conversion makes, whose plan it shares with other lines;
// 0 where it goes block by block or its length can't be known. A fast conversion counts it too,
// for the exact paths it may take again.
int transform_points(const input_extent& speech, const input_extent& response);

// Half of the physical memory, or of the limit of this process's control group where that is
// lower (a scheduler's job is usually given one).
std::size_t default_memory_budget();

}  // namespace tivorna

#endif
