// How the block convolution cuts its work: the transform length, the input block and the
// response's partitions, chosen from the length of the shorter sequence.
#ifndef SPECTRAL_BLOCK_LAYOUT_H
#define SPECTRAL_BLOCK_LAYOUT_H

#include <cstddef>
#include <cstdint>

namespace spectral::detail {

struct block_layout {
  int transform = 0;   // points of each transform, a power of two
  int block = 0;       // new input samples per stream and transform
  int partition = 0;   // filter samples per partition
  int partitions = 0;  // partitions of the filter: spectra kept of past blocks
};

// One partition when the filter is short enough for a transform that stays in the cache;
// otherwise partitions of half a transform each, and as many as the filter needs.
block_layout choose_block_layout(std::size_t filter_count);

// What a block convolution in this layout takes beyond the caller's arrays, in bytes: at most
// 4 KiB more than it allocates at its peak.
std::size_t block_scratch_bytes(const block_layout& layout, int threads = 1);

// fft_convolve_in_place with the layout given instead of the one chosen (for measurements and
// tests of the layouts themselves). The layout must fit the shorter sequence: partition *
// partitions at least its length, block + partition <= transform + 1, and with more than one
// partition, block == partition.
double* convolve_in_blocks(double* values, int x_count, const double* h, int h_count,
                           const block_layout& layout, int threads = 1);
class work_team;
double* convolve_in_blocks(double* values, int x_count, const double* h, int h_count,
                           const block_layout& layout, work_team& team);
// fft_convolve_samples with the layout given.
float* convolve_samples_in_blocks(const std::int16_t* x, int x_count, const std::int16_t* h,
                                  int h_count, float* out, const block_layout& layout,
                                  int threads = 1);
float* convolve_samples_in_blocks(const std::int16_t* x, int x_count, const std::int16_t* h,
                                  int h_count, float* out, const block_layout& layout,
                                  work_team& team);

}  // namespace spectral::detail

#endif
