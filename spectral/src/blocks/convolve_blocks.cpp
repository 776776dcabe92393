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
#include <utility>
#include <vector>

#include "blocks/block_layout.h"
#include "blocks/split_fft.h"
#include "common/preconditions.h"
#include "common/work_team.h"
#include "spectral/blocks.h"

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
  // The input's samples before the current batch's first block: those positions may already hold
  // outputs when the convolution is in place.
  aligned_doubles history;
};

struct frame_geometry {
  int transform;
  int block;
  std::size_t history() const { return static_cast<std::size_t>(transform - block); }
  std::size_t block_start(std::size_t j) const { return j * static_cast<std::size_t>(block); }
};

// Whether frame j's window of the stream holds any input position.
bool window_holds_input(const stream& s, const frame_geometry& g, std::size_t j) {
  return s.in_end > s.start && g.block_start(j) < s.in_end - s.start + g.history();
}

// The stream's input at positions from its start, r_begin .. r_end - 1 counted from the batch's
// history (history_start, which is the batch's first block less the history, may be negative):
// the kept history below the batch's first block, the signal from there (zeros past the input's
// end).
template <class sample>
void read_stream(const stream& s, const sample* signal, long long history_start, long long r_begin,
                 long long r_end, double* out) {
  const long long batch_start = history_start + static_cast<long long>(s.history.size());
  const long long kept_end = std::min(r_end, batch_start);
  for (long long r = r_begin; r < kept_end; ++r) *out++ = s.history[r - history_start];
  if (r_end <= batch_start) return;
  const long long from = std::max(r_begin, batch_start);
  const long long input_end = static_cast<long long>(s.in_end - s.start);
  const long long available_end = std::clamp(input_end, from, r_end);
  const sample* first = signal + s.start + from;
  out = std::copy(first, first + (available_end - from), out);
  std::fill(out, out + (r_end - available_end), 0.0);
}

// The window of frame j: the history, then block j of the signal.
template <class sample>
void take_window(const stream& s, const frame_geometry& g, const sample* signal,
                 std::size_t first_frame, std::size_t j, double* window) {
  const long long history = static_cast<long long>(g.history());
  const long long history_start = static_cast<long long>(g.block_start(first_frame)) - history;
  const long long block_start = static_cast<long long>(g.block_start(j));
  read_stream(s, signal, history_start, block_start - history, block_start + g.block, window);
}

// The history the next batch, from frame next_frame, starts with, in place of this batch's: the
// part of it below this batch's first block moves down, the rest is read from the signal, before
// this batch's outputs are written, as they may lie over those positions.
template <class sample>
void move_history(stream& s, const frame_geometry& g, const sample* signal, std::size_t first_frame,
                  std::size_t next_frame) {
  const long long history = static_cast<long long>(g.history());
  const long long batch_start = static_cast<long long>(g.block_start(first_frame));
  const long long next_start = static_cast<long long>(g.block_start(next_frame));
  const long long shift = next_start - batch_start;
  const long long history_start = batch_start - history;
  if (shift < history) {
    std::copy(s.history.begin() + shift, s.history.end(), s.history.begin());
    read_stream(s, signal, history_start, batch_start, next_start,
                s.history.data() + (history - shift));
  } else {
    read_stream(s, signal, history_start, next_start - history, next_start, s.history.data());
  }
}

// The last block of the inverse transform is the output of block j: the part below assign_end
// stored (store) or the part from there added (!store).
template <class result>
void put_outputs(const stream& s, const frame_geometry& g, std::size_t j, const double* window,
                 result* values, bool store) {
  const std::size_t first = s.start + g.block_start(j);
  if (first >= s.out_end) return;
  const std::size_t last = std::min(s.out_end, first + static_cast<std::size_t>(g.block));
  const double* y = window + g.history();
  const std::size_t stored_end = std::clamp(s.assign_end, first, last);
  if (store) {
    std::copy(y, y + (stored_end - first), values + first);
    return;
  }
  for (std::size_t p = stored_end; p < last; ++p)
    values[p] = static_cast<result>(values[p] + y[p - first]);
}

// The spectra of the filter's partitions, with the inverse transform's 1/transform folded in
// (a power of two: the scaling is exact). Partition q's real parts at 2q * transform, its
// imaginary parts right after them.
template <class sample>
aligned_doubles partition_spectra(const split_plan& plan, const sample* filter,
                                  std::size_t filter_count, const block_layout& layout,
                                  work_team& team) {
  const std::size_t n = static_cast<std::size_t>(plan.size);
  const double scale = 1.0 / plan.size;
  aligned_doubles spectra(2 * n * static_cast<std::size_t>(layout.partitions), 0.0);
  team.for_each(layout.partitions, [&](int q) {
    double* re = spectra.data() + 2 * n * static_cast<std::size_t>(q);
    const std::size_t first = static_cast<std::size_t>(q) * layout.partition;
    const std::size_t length =
        first < filter_count ? std::min<std::size_t>(layout.partition, filter_count - first) : 0;
    for (std::size_t k = 0; k < length; ++k) re[k] = filter[first + k] * scale;
    forward(plan, re, re + n);
  });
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

// Frames go in batches of one a thread. Each frame's window, transforms and products are those
// of the frames taken one by one, so the bits do not depend on the batch: the windows are read
// before any output of the batch is written, and the outputs are written in two rounds, every
// stored value first, then the added ones, which lie over values stored by earlier frames.
template <class sample, class result>
class frame_runner {
 public:
  frame_runner(const sample* signal, std::size_t signal_count, const sample* filter,
               std::size_t filter_count, const block_layout& layout, result* values,
               work_team& team)
      : signal_(signal),
        values_(values),
        team_(team),
        plan_(make_split_plan(layout.transform, max_chunk)),
        spectra_(partition_spectra(plan_, filter, filter_count, layout, team)),
        g_{layout.transform, layout.block},
        n_(static_cast<std::size_t>(layout.transform)),
        partitions_(static_cast<std::size_t>(layout.partitions)),
        batch_(static_cast<std::size_t>(team.size())),
        slot_count_(partitions_ + batch_ - 1),
        slots_(2 * n_ * slot_count_),
        slot_holds_input_(slot_count_, false),
        sums_(partitions_ > 1 ? 2 * n_ * batch_ : 0) {
    split_signal(signal_count, filter_count, layout.block, a_, b_);
    a_.history.assign(g_.history(), 0.0);
    b_.history.assign(g_.history(), 0.0);
    const std::size_t longest = std::max(a_.out_end - a_.start, b_.out_end - b_.start);
    frames_ = (longest + layout.block - 1) / layout.block;
  }

  void run() {
    for (std::size_t j0 = 0; j0 < frames_; j0 += batch_) {
      const std::size_t count = std::min(batch_, frames_ - j0);
      for (std::size_t j = j0; j < j0 + count; ++j)
        slot_holds_input_[j % slot_count_] =
            window_holds_input(a_, g_, j) || window_holds_input(b_, g_, j);
      const int tasks = static_cast<int>(count);
      if (partitions_ == 1) {
        team_.for_each(tasks, [&](int t) { single_partition_frame(j0, j0 + t); });
      } else {
        team_.for_each(tasks, [&](int t) { forward_frame(j0, j0 + t); });
        team_.for_each(tasks, [&](int t) { sum_of_products(j0 + t, sums_.data() + 2 * n_ * t); });
      }
      move_history(a_, g_, signal_, j0, j0 + count);
      move_history(b_, g_, signal_, j0, j0 + count);
      for (const bool store : {true, false})
        team_.for_each(tasks, [&](int t) { put_frame(j0 + t, output_of(j0, j0 + t), store); });
    }
  }

 private:
  double* slot(std::size_t j) { return slots_.data() + 2 * n_ * (j % slot_count_); }
  bool live(std::size_t j) const { return slot_holds_input_[j % slot_count_]; }

  // Where frame j's inverse transform lies, or null where it has no output.
  const double* output_of(std::size_t j0, std::size_t j) {
    if (partitions_ > 1) return sums_.data() + 2 * n_ * (j - j0);
    return live(j) ? slot(j) : nullptr;
  }

  void put_frame(std::size_t j, const double* y, bool store) {
    if (y == nullptr) return;
    put_outputs(a_, g_, j, y, values_, store);
    put_outputs(b_, g_, j, y + n_, values_, store);
  }

  void take_windows(std::size_t j0, std::size_t j, double* z_re, double* z_im) {
    take_window(a_, g_, signal_, j0, j, z_re);
    take_window(b_, g_, signal_, j0, j, z_im);
  }

  // With one partition the product and the inverse transform take the spectrum's place.
  void single_partition_frame(std::size_t j0, std::size_t j) {
    if (!live(j)) return;  // no output position of either stream is left
    double* z_re = slot(j);
    double* z_im = z_re + n_;
    take_windows(j0, j, z_re, z_im);
    forward_top(plan_, z_re, z_im);
    const std::size_t chunk = static_cast<std::size_t>(plan_.chunk);
    for (std::size_t c = 0; c < n_; c += chunk) {
      forward_chunk(plan_, z_re + c, z_im + c);
      multiply(plan_, z_re + c, z_im + c, spectra_.data() + c, spectra_.data() + n_ + c,
               plan_.chunk);
      inverse_chunk(plan_, z_re + c, z_im + c);
    }
    inverse_top(plan_, z_re, z_im);
  }

  void forward_frame(std::size_t j0, std::size_t j) {
    if (!live(j)) return;
    double* z_re = slot(j);
    take_windows(j0, j, z_re, z_re + n_);
    forward(plan_, z_re, z_re + n_);
  }

  // The sum over the last P frames' spectra of their products with the partitions' spectra,
  // partition 0 with frame j's, and its inverse transform.
  void sum_of_products(std::size_t j, double* y_re) {
    double* y_im = y_re + n_;
    const std::size_t chunk = static_cast<std::size_t>(plan_.chunk);
    for (std::size_t c = 0; c < n_; c += chunk) {
      bool first = true;
      for (std::size_t q = 0; q < partitions_ && q <= j; ++q) {
        if (!live(j - q)) continue;
        const double* zq = slot(j - q);
        const double* hq = spectra_.data() + 2 * n_ * q;
        multiply_add(plan_, y_re + c, y_im + c, zq + c, zq + n_ + c, hq + c, hq + n_ + c,
                     plan_.chunk, first);
        first = false;
      }
      if (first) {
        std::fill(y_re + c, y_re + c + chunk, 0.0);
        std::fill(y_im + c, y_im + c + chunk, 0.0);
      }
      inverse_chunk(plan_, y_re + c, y_im + c);
    }
    inverse_top(plan_, y_re, y_im);
  }

  const sample* signal_;
  result* values_;
  work_team& team_;
  split_plan plan_;
  aligned_doubles spectra_;
  frame_geometry g_;
  std::size_t n_;
  std::size_t partitions_;
  std::size_t batch_;
  // The last P + batch - 1 windows' spectra, frame j's in slot j % slot_count_.
  std::size_t slot_count_;
  aligned_doubles slots_;
  std::vector<bool> slot_holds_input_;
  aligned_doubles sums_;  // with several partitions, each frame of the batch's output
  stream a_;
  stream b_;
  std::size_t frames_ = 0;
};

template <class sample, class result>
void run_frames(const sample* signal, std::size_t signal_count, const sample* filter,
                std::size_t filter_count, const block_layout& layout, result* values,
                work_team& team) {
  frame_runner<sample, result>(signal, signal_count, filter, filter_count, layout, values, team)
      .run();
}

// What run_frames holds beside the caller's arrays, in doubles: the plan's twiddles, the
// partitions' spectra and the last P + threads - 1 windows' spectra (2 n each), the two streams'
// histories, and with several partitions each thread's sum of the products.
std::size_t scratch_doubles(const block_layout& layout, int threads) {
  const std::size_t n = static_cast<std::size_t>(layout.transform);
  const std::size_t partitions = static_cast<std::size_t>(layout.partitions);
  const std::size_t batch = static_cast<std::size_t>(clamp_threads(threads));
  const std::size_t history = n - static_cast<std::size_t>(layout.block);
  return split_twiddle_count(layout.transform, max_chunk) + 2 * n * partitions +
         2 * n * (partitions + batch - 1) + 2 * history + (partitions > 1 ? 2 * n * batch : 0);
}

// The rest: the plan's lists of stages and the flags of the slots, a few hundred bytes.
constexpr std::size_t bookkeeping_bytes = 4096;

}  // namespace

std::size_t block_scratch_bytes(const block_layout& layout, int threads) {
  return scratch_doubles(layout, threads) * sizeof(double) + bookkeeping_bytes;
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
                           const block_layout& layout, work_team& team) {
  const std::size_t m = static_cast<std::size_t>(x_count);
  const std::size_t k = static_cast<std::size_t>(h_count);
  if (k <= m) {
    run_frames(values, m, h, k, layout, values, team);
    return values;
  }
  // x is the shorter: its spectra are taken before any output is written over it, and h is
  // read as the signal.
  run_frames(h, k, values, m, layout, values, team);
  return values;
}

float* convolve_samples_in_blocks(const std::int16_t* x, int x_count, const std::int16_t* h,
                                  int h_count, float* out, const block_layout& layout,
                                  work_team& team) {
  const std::size_t m = static_cast<std::size_t>(x_count);
  const std::size_t k = static_cast<std::size_t>(h_count);
  if (k <= m)
    run_frames(x, m, h, k, layout, out, team);
  else
    run_frames(h, k, x, m, layout, out, team);
  return out;
}

double* convolve_in_blocks(double* values, int x_count, const double* h, int h_count,
                           const block_layout& layout, int threads) {
  work_team team(threads);
  return convolve_in_blocks(values, x_count, h, h_count, layout, team);
}

float* convolve_samples_in_blocks(const std::int16_t* x, int x_count, const std::int16_t* h,
                                  int h_count, float* out, const block_layout& layout,
                                  int threads) {
  work_team team(threads);
  return convolve_samples_in_blocks(x, x_count, h, h_count, out, layout, team);
}

}  // namespace detail

float* fft_convolve_samples(const std::int16_t* x, int x_count, const std::int16_t* h, int h_count,
                            float* out, thread_use threads) {
  detail::require_convolution_counts("fft_convolve_samples", x_count, h_count,
                                     std::numeric_limits<int>::max());
  const auto layout =
      detail::choose_block_layout(static_cast<std::size_t>(std::min(x_count, h_count)));
  detail::call_team team(threads);
  return detail::convolve_samples_in_blocks(x, x_count, h, h_count, out, layout, team.get());
}

std::size_t block_convolution_bytes(int x_count, int h_count, int threads) {
  detail::require_convolution_counts("block_convolution_bytes", x_count, h_count,
                                     std::numeric_limits<int>::max());
  return detail::block_scratch_bytes(
      detail::choose_block_layout(static_cast<std::size_t>(std::min(x_count, h_count))), threads);
}

double* fft_convolve_in_place(double* values, int x_count, const double* h, int h_count,
                              thread_use threads) {
  detail::require_convolution_counts("fft_convolve_in_place", x_count, h_count,
                                     std::numeric_limits<int>::max());
  const auto layout =
      detail::choose_block_layout(static_cast<std::size_t>(std::min(x_count, h_count)));
  detail::call_team team(threads);
  return detail::convolve_in_blocks(values, x_count, h, h_count, layout, team.get());
}

}  // namespace spectral
