// Convolution of long sequences block by block: overlap-save through a frequency-domain delay
// line, two streams of the signal at once in the real and imaginary parts of one transform.
//
// The longer sequence is the signal, the shorter the filter (convolution commutes). The filter
// is cut into P partitions, each transformed once. The signal is cut in two halves, A and B, each
// read in blocks of B samples; frame j puts the window of stream A (its last transform - block
// samples before block j, and block j) in the real part and that of stream B in the imaginary
// part, transforms it once, keeps the spectrum among the last P, and sums the products of the
// last P spectra with the P partitions' spectra. A filter's spectrum is that of a real sequence,
// so the one inverse transform of the sum gives both streams' outputs at once: A's in the real
// part, B's in the imaginary part. One forward and one inverse transform per frame, whatever P.
//
// In place: frame j reads stream A's block j before it writes A's outputs over the same
// positions, and keeps the samples before them in a history of its own. Stream B starts at S, a
// whole number of blocks: its outputs run on past the signal's end into the tail, and stream A's
// tail, which reaches from S on over the first filter - 1 positions of B, is added to B's outputs
// there, which B wrote at least one frame earlier (S >= block).
//
// Error bound, per output value: with z a transform's window (both streams), h a partition and
// e = 21u * log2(transform) (split_fft.cpp), the forward transform's error, the partition's
// spectrum's (a filter h + dh with ||dh|| <= e ||h||), the products' and their sum's over the P
// partitions ((P + 2)u relative) and the inverse transform's add up to at most
// (3e + (P + 2)u) * ||h||_1 * ||z||_2 for each partition, and storing adds 2u: at most
// (63 log2(transform) + P + 4) u * sum |filter| * max |signal| * sqrt(2 * transform) in all.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "block_layout.h"
#include "preconditions.h"
#include "spectral/spectral.h"
#include "split_fft.h"

namespace spectral {

namespace detail {

namespace {

// Stages on chunks of up to this many points (two arrays of doubles: 64 KiB) stay in the level
// 2 cache while all of them run.
constexpr int max_chunk = 1 << 12;

// One partition while a transform of 2.5 times the filter's length or more, at most this long,
// fits: then at least 60% of each transform is new output. (A window, the partition's spectrum
// and the twiddles take 12 MiB at this length, most of the last level cache.)
constexpr int max_single_transform = 1 << 18;
// Longer filters: partitions of half a transform of this length, which stays in that cache.
constexpr int partitioned_transform = 1 << 16;
constexpr int min_transform = 1 << 12;

struct stream {
  std::size_t start = 0;       // the first input position, and the first output position
  std::size_t in_end = 0;      // one past the last input position
  std::size_t out_end = 0;     // one past the last output position
  std::size_t assign_end = 0;  // outputs below this are stored; from here on they are added
  aligned_doubles history;     // the window's samples before the current block
};

struct frame_geometry {
  int transform;
  int block;
  std::size_t history() const { return static_cast<std::size_t>(transform - block); }
};

// Whether frame j's window of the stream holds any input position.
bool window_holds_input(const stream& s, const frame_geometry& g, std::size_t j) {
  const std::size_t block_start = j * static_cast<std::size_t>(g.block);
  return s.in_end > s.start && block_start < s.in_end - s.start + g.history();
}

// The window of frame j: the history, then block j of the signal (zeros past the input's end);
// the history then moves on by one block.
template <class sample>
void take_window(stream& s, const frame_geometry& g, const sample* signal, std::size_t j,
                 double* window) {
  const std::size_t history = g.history();
  std::copy(s.history.begin(), s.history.end(), window);
  const std::size_t first = s.start + j * static_cast<std::size_t>(g.block);
  const std::size_t available =
      first < s.in_end ? std::min<std::size_t>(g.block, s.in_end - first) : 0;
  std::copy(signal + first, signal + first + available, window + history);
  std::fill(window + history + available, window + g.transform, 0.0);
  std::copy(window + g.block, window + g.transform, s.history.begin());
}

// The last block of the inverse transform is the output of block j, stored or added.
template <class result>
void put_outputs(const stream& s, const frame_geometry& g, std::size_t j, const double* window,
                 result* values) {
  const std::size_t first = s.start + j * static_cast<std::size_t>(g.block);
  if (first >= s.out_end) return;
  const std::size_t last = std::min(s.out_end, first + static_cast<std::size_t>(g.block));
  const double* y = window + g.history();
  const std::size_t stored_end = std::clamp(s.assign_end, first, last);
  std::copy(y, y + (stored_end - first), values + first);
  for (std::size_t p = stored_end; p < last; ++p)
    values[p] = static_cast<result>(values[p] + y[p - first]);
}

// The spectra of the filter's partitions, with the inverse transform's 1/transform folded in
// (a power of two: the scaling is exact). Partition q's real parts at 2q * transform, its
// imaginary parts right after them.
template <class sample>
aligned_doubles partition_spectra(const split_plan& plan, const sample* filter,
                                  std::size_t filter_count, const block_layout& layout) {
  const std::size_t n = static_cast<std::size_t>(plan.size);
  const double scale = 1.0 / plan.size;
  aligned_doubles spectra(2 * n * static_cast<std::size_t>(layout.partitions), 0.0);
  for (int q = 0; q < layout.partitions; ++q) {
    double* re = spectra.data() + 2 * n * q;
    const std::size_t first = static_cast<std::size_t>(q) * layout.partition;
    const std::size_t length =
        first < filter_count ? std::min<std::size_t>(layout.partition, filter_count - first) : 0;
    for (std::size_t k = 0; k < length; ++k) re[k] = filter[first + k] * scale;
    forward(plan, re, re + n);
  }
  return spectra;
}

// Stream A from 0, stream B from split (a whole number of blocks, at least one) to the end;
// one stream alone when the signal is too short to be worth two.
void split_signal(std::size_t signal_count, std::size_t filter_count, int block, stream& a,
                  stream& b) {
  const std::size_t total = signal_count + filter_count - 1;
  const std::size_t blk = static_cast<std::size_t>(block);
  if (signal_count < 2 * blk) {
    a.in_end = signal_count;
    a.out_end = a.assign_end = total;
    return;
  }
  const std::size_t split = blk * ((signal_count + 2 * blk - 1) / (2 * blk));
  a.in_end = split;
  a.out_end = split + filter_count - 1;
  a.assign_end = split;
  b.start = split;
  b.in_end = signal_count;
  b.out_end = b.assign_end = total;
}

template <class sample, class result>
void run_frames(const sample* signal, std::size_t signal_count, const sample* filter,
                std::size_t filter_count, const block_layout& layout, result* values) {
  const split_plan plan = make_split_plan(layout.transform, max_chunk);
  const aligned_doubles spectra = partition_spectra(plan, filter, filter_count, layout);
  const frame_geometry g{layout.transform, layout.block};
  const std::size_t n = static_cast<std::size_t>(layout.transform);
  const std::size_t partitions = static_cast<std::size_t>(layout.partitions);

  stream a;
  stream b;
  split_signal(signal_count, filter_count, layout.block, a, b);
  a.history.assign(g.history(), 0.0);
  b.history.assign(g.history(), 0.0);
  const std::size_t longest = std::max(a.out_end - a.start, b.out_end - b.start);
  const std::size_t frames = (longest + layout.block - 1) / layout.block;

  // The last P windows' spectra, frame j's in slot j % P; with one partition the product and
  // the inverse transform take the spectrum's place.
  aligned_doubles slots(2 * n * partitions);
  std::vector<bool> slot_holds_input(partitions, false);
  aligned_doubles sum(partitions > 1 ? 2 * n : 0);

  for (std::size_t j = 0; j < frames; ++j) {
    double* z_re = slots.data() + 2 * n * (j % partitions);
    double* z_im = z_re + n;
    const bool live = window_holds_input(a, g, j) || window_holds_input(b, g, j);
    slot_holds_input[j % partitions] = live;
    if (live) {
      take_window(a, g, signal, j, z_re);
      take_window(b, g, signal, j, z_im);
      forward_top(plan, z_re, z_im);
    }
    double* y_re = partitions > 1 ? sum.data() : z_re;
    double* y_im = y_re + n;
    for (std::size_t c = 0; c < n; c += static_cast<std::size_t>(plan.chunk)) {
      if (live) forward_chunk(plan, z_re + c, z_im + c);
      if (partitions == 1) {
        if (!live) break;
        multiply(plan, z_re + c, z_im + c, spectra.data() + c, spectra.data() + n + c, plan.chunk);
      } else {
        bool first = true;
        for (std::size_t q = 0; q < partitions && q <= j; ++q) {
          const std::size_t slot = (j - q) % partitions;
          if (!slot_holds_input[slot]) continue;
          const double* zq = slots.data() + 2 * n * slot;
          const double* hq = spectra.data() + 2 * n * q;
          multiply_add(plan, y_re + c, y_im + c, zq + c, zq + n + c, hq + c, hq + n + c, plan.chunk,
                       first);
          first = false;
        }
        if (first) {
          std::fill(y_re + c, y_re + c + plan.chunk, 0.0);
          std::fill(y_im + c, y_im + c + plan.chunk, 0.0);
        }
      }
      inverse_chunk(plan, y_re + c, y_im + c);
    }
    if (partitions == 1 && !live) continue;  // no output position of either stream is left
    inverse_top(plan, y_re, y_im);
    put_outputs(a, g, j, y_re, values);
    put_outputs(b, g, j, y_im, values);
  }
}

// What run_frames holds beside the caller's arrays, in doubles: the plan's twiddles, the
// partitions' spectra and the last P windows' spectra (2 n each), the two streams' histories,
// and with several partitions the sum of the products.
std::size_t scratch_doubles(const block_layout& layout) {
  const std::size_t n = static_cast<std::size_t>(layout.transform);
  const std::size_t partitions = static_cast<std::size_t>(layout.partitions);
  const std::size_t history = n - static_cast<std::size_t>(layout.block);
  return split_twiddle_count(layout.transform, max_chunk) + 2 * (2 * n * partitions) + 2 * history +
         (partitions > 1 ? 2 * n : 0);
}

// The rest: the plan's lists of stages and the flags of the slots, a few hundred bytes.
constexpr std::size_t bookkeeping_bytes = 4096;

}  // namespace

std::size_t block_scratch_bytes(const block_layout& layout) {
  return scratch_doubles(layout) * sizeof(double) + bookkeeping_bytes;
}

block_layout choose_block_layout(std::size_t filter_count) {
  const std::size_t single =
      std::max<std::size_t>(min_transform, std::bit_ceil(filter_count * 5 / 2));
  if (single <= max_single_transform) {
    const int transform = static_cast<int>(single);
    const int partition = static_cast<int>(filter_count);
    return {transform, transform - partition + 1, partition, 1};
  }
  const int half = partitioned_transform / 2;
  const int partitions = static_cast<int>((filter_count + half - 1) / half);
  return {partitioned_transform, half, half, partitions};
}

double* convolve_in_blocks(double* values, int x_count, const double* h, int h_count,
                           const block_layout& layout) {
  const std::size_t m = static_cast<std::size_t>(x_count);
  const std::size_t k = static_cast<std::size_t>(h_count);
  if (k <= m) {
    run_frames(values, m, h, k, layout, values);
    return values;
  }
  // x is the shorter: its spectra are taken before any output is written over it, and h is
  // read as the signal.
  run_frames(h, k, values, m, layout, values);
  return values;
}

float* convolve_samples_in_blocks(const std::int16_t* x, int x_count, const std::int16_t* h,
                                  int h_count, float* out, const block_layout& layout) {
  const std::size_t m = static_cast<std::size_t>(x_count);
  const std::size_t k = static_cast<std::size_t>(h_count);
  if (k <= m)
    run_frames(x, m, h, k, layout, out);
  else
    run_frames(h, k, x, m, layout, out);
  return out;
}

}  // namespace detail

float* fft_convolve_samples(const std::int16_t* x, int x_count, const std::int16_t* h, int h_count,
                            float* out) {
  detail::require_convolution_counts("fft_convolve_samples", x_count, h_count,
                                     std::numeric_limits<int>::max());
  const auto layout =
      detail::choose_block_layout(static_cast<std::size_t>(std::min(x_count, h_count)));
  return detail::convolve_samples_in_blocks(x, x_count, h, h_count, out, layout);
}

std::size_t block_convolution_bytes(int x_count, int h_count) {
  detail::require_convolution_counts("block_convolution_bytes", x_count, h_count,
                                     std::numeric_limits<int>::max());
  return detail::block_scratch_bytes(
      detail::choose_block_layout(static_cast<std::size_t>(std::min(x_count, h_count))));
}

double* fft_convolve_in_place(double* values, int x_count, const double* h, int h_count) {
  detail::require_convolution_counts("fft_convolve_in_place", x_count, h_count,
                                     std::numeric_limits<int>::max());
  const auto layout =
      detail::choose_block_layout(static_cast<std::size_t>(std::min(x_count, h_count)));
  return detail::convolve_in_blocks(values, x_count, h, h_count, layout);
}

}  // namespace spectral
