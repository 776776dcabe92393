// spectral: the block convolution, for sequences of any length in the caller's own memory. The
// conventions of the whole library are stated once, in spectral/spectral.h.
#ifndef SPECTRAL_BLOCKS_H
#define SPECTRAL_BLOCKS_H

#include <cstddef>
#include <cstdint>

#include "spectral/threads.h"

namespace spectral {

// The linear convolution r[n] = sum over k of x[k] * h[n - k] for sequences of any length,
// computed block by block in the caller's own array: values[0 .. x_count - 1] holds x on entry
// and values[0 .. x_count + h_count - 2] the convolution on return, so values must have room for
// x_count + h_count - 1 doubles; what the room beyond x_count holds on entry does not matter.
// The shorter sequence is the filter, cut into P partitions; the longer is read in blocks, two
// streams of it at once in one complex transform of L points, through a frequency-domain delay
// line: one forward and one inverse transform per block whatever P. A filter of up to 104857
// samples is one partition (L = 2.5 times its length rounded up to a power of two, 4096 to 2^18);
// a longer one is cut into partitions of 32768 (L = 2^16). Memory beyond values:
// block_convolution_bytes (below). The transforms take their twiddles from the
// position within each block, not from the absolute index, so the rounding differs from
// fft_convolve's; every value is within (1138 + P) * 8.1e-14 * sum|filter| * max|signal| of the
// exact convolution. Both counts at least 1, x_count + h_count - 1 at most 2^31 - 1. Nothing
// is kept between calls. On several threads, they share the frames, each frame's arithmetic
// unchanged and the cut into blocks set by the counts alone: the same bits at every thread count.
// Each thread beyond the first holds one more frame, and with several partitions one more sum: at
// most 4 MiB a thread.
double* fft_convolve_in_place(double* values, int x_count, const double* h, int h_count,
                              thread_use threads = 1);

// The same block convolution of two sequences of 16-bit samples, held in floats: writes
// out[0 .. x_count + h_count - 2], the caller's array of that many floats (what it holds on
// entry does not matter; it must not overlap x or h), and returns out. A result in half the memory
// of doubles, read straight from the samples: each value is within the bound above plus 2^-24 of
// its own magnitude of the exact convolution, except where the outputs of the longer sequence's
// two halves meet (the shorter's length less one values, from the middle on): there a value is
// the sum of two parts each rounded to a float, and may be off by 2^-24 of the first part's
// magnitude more, at most 2^-24 * sum|filter| * max|signal|. Counts as for fft_convolve_in_place.
float* fft_convolve_samples(const std::int16_t* x, int x_count, const std::int16_t* h, int h_count,
                            float* out, thread_use threads = 1);

// The memory fft_convolve_in_place and fft_convolve_samples take beyond the caller's arrays for
// these counts, in bytes, at most 4 KiB above their peak: the plan of the block transform, the
// filter's spectra, the last P windows' spectra and the windows' history. About 40 bytes a point
// of L and 16 bytes a filter sample with one partition (at most 12 MiB), 64 bytes a filter sample
// and 4 MiB more with several. Counts as for fft_convolve_in_place. On `threads` threads (below 1
// counts as 1), each thread beyond the first holds one more window's spectrum, and with several
// partitions one more sum: 16 or 32 bytes a point of L (at most 4 MiB a thread).
std::size_t block_convolution_bytes(int x_count, int h_count, int threads = 1);

}  // namespace spectral

#endif
