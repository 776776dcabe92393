// spectral: the fast arithmetic, a mixed-radix real transform and a convolution through it that
// give up the exact rounding for speed and keep a stated bound instead. The conventions of the
// whole library are stated once, in spectral/spectral.h; this part keeps its own, below.
#ifndef SPECTRAL_FAST_H
#define SPECTRAL_FAST_H

#include <cstdint>
#include <memory>
#include <vector>

#include "spectral/basics.h"
#include "spectral/threads.h"

namespace spectral {

// A transform and a convolution that give up the fixed bits of the exact transforms for speed, for
// callers who need every value close to the exact result and the same bytes on every run, not the
// defined rounding. They hold to these rules instead, which replace the library's for this part:
// - Lengths are any even L = 2^a * 3^b * 5^c from 2 to 2^30; fast_transform_size chooses one.
// - Each step is a separately rounded IEEE double operation in an order fixed by the length
//   alone (no plan is chosen by timing), and the AVX2 form, chosen as the plans' are (with
//   SPECTRAL_PORTABLE), rounds every step as the portable form does: the same inputs give the
//   same bits on every run.
// - Twiddles come from one table per length: the first eighth of a turn as products, in long
//   double, of two small tables of the C library's long double cosines and sines (within about
//   half a unit in the last place), the rest by exact symmetries.
// - Double precision, not float: the bound below at single precision is some 1.7e7 units of
//   output for two full-scale 16-bit signals (a square wave at half the sampling rate against a
//   constant, 10 s x 1 s, scaled to its peak of 32767^2), where at double precision it is 0.03.
// - Broken preconditions throw as above: std::invalid_argument for a count outside the domain,
//   std::length_error for one above the largest. The convolver keeps what it states it keeps.
// - On any number of threads (thread_use), the same bytes.

// The transform length a convolution of count values uses: the even 2^a * 3^b * 5^c at least count
// of least estimated cost (its passes weighed by radix), never more than the next power of two.
// count must be 1 to 2^30.
int fast_transform_size(int count);

namespace detail {
struct fast_layout;
}

// A real-input transform of one length. X[k] = sum over n of x[n] * exp(-2*pi*i*n*k / L) for the
// half spectrum k = 0 .. L/2 (the rest is its conjugate); the inverse carries the 1/L. Made by
// make_fast_real_transform; copies share one read-only table, so one transform may be used by
// many threads at once. Each call may also share its own passes among threads, as
// fast_convolver::convolve does (below): the same bytes at every count.
class fast_real_transform {
 public:
  int size() const;
  int spectrum_size() const { return size() / 2 + 1; }
  // The transform of values[0 .. count - 1] extended with zeros to size() points: writes
  // spectrum_size() values to re and im. count must be 0 to size().
  void forward(const double* values, int count, double* re, double* im,
               thread_use threads = 1) const;
  // The inverse of a half spectrum (its imaginary parts at 0 and L/2 are taken as zero): writes
  // size() values.
  void inverse(const double* re, const double* im, double* values, thread_use threads = 1) const;

 private:
  friend fast_real_transform make_fast_real_transform(int size);
  friend class fast_convolver;
  explicit fast_real_transform(std::shared_ptr<const detail::fast_layout> layout);
  std::shared_ptr<const detail::fast_layout> layout_;
};

// size must be even, 2^a * 3^b * 5^c and 2 to 2^30.
fast_real_transform make_fast_real_transform(int size);

// The linear convolution of many signals with one response, through one fast transform of
// fast_transform_size(x_count + h_count - 1) points each; the response's spectrum is kept for
// every length met, so a second signal of a length already seen costs one forward and one inverse
// transform. Many threads may use one convolver at once (the kept spectra are guarded); each call
// takes its own work memory, about 32 bytes a point of the transform.
//
// Accuracy: every value is within error_bound(x) of the exact convolution, where
//   error_bound = 1.02 * ((2a + 5u) * |x|_2 * |h|_1 + a * |x|_1 * |h|_2),
// u = 2^-53 and a the sum of the relative 2-norm error of each pass (8u for radix 2, 14u for 3
// and 4, 22u for 5, 12u for the joining pass): the first-order analysis of each pass with its
// constants rounded up, and 2% for the higher orders and the norms' own rounding. At 10 s x 1 s
// of full-scale 16-bit samples (the square wave against a constant) it is 0.016 of a unit of
// output scaled to the peak of 32767^2, and 0.2 at 2^21 samples; the error measured there is some
// 1e-7 of a unit. Tests hold the measured error under it at full scale, worst cases included. A
// caller who needs one unit whatever the input checks the bound against the peak it finds.
class fast_convolver {
 public:
  // response[0 .. count - 1]; count must be 1 to 2^30.
  fast_convolver(const double* response, int count);
  fast_convolver(const std::int16_t* response, int count);
  fast_convolver(fast_convolver&&) noexcept;
  fast_convolver& operator=(fast_convolver&&) noexcept;
  ~fast_convolver();

  int response_size() const;
  // The x_count + response_size() - 1 values of the convolution with x[0 .. x_count - 1].
  // x_count must be at least 1, and the full length at most 2^30 (std::length_error beyond).
  // On several threads, they share each pass's butterflies and each loop's ranges, every value
  // computed by the same operations in the same order: the same bytes at every count. A transform
  // of up to 2^18 points stays on one thread (measured no faster on several).
  std::vector<double> convolve(const double* x, int x_count, thread_use threads = 1) const;
  std::vector<double> convolve(const std::int16_t* x, int x_count, thread_use threads = 1) const;
  // The bound above for this x; the same preconditions as convolve.
  double error_bound(const double* x, int x_count) const;
  double error_bound(const std::int16_t* x, int x_count) const;

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace spectral

#endif
