// spectral: the exact radix-2 transforms and the convolution through them, whose every rounding
// is fixed. The conventions of the whole library are stated once, in spectral/spectral.h.
#ifndef SPECTRAL_RADIX2_H
#define SPECTRAL_RADIX2_H

#include <cstddef>
#include <memory>
#include <vector>

#include "spectral/basics.h"
#include "spectral/threads.h"

namespace spectral {

// index with its lowest w bits in reverse order, w being the smallest whole number with
// 2^w >= size, capped at 30 (0 for size <= 1). Bits of index above the lowest w, and its sign,
// are ignored, so the result always lies in [0, 2^w).
int bit_reverse(int index, int size);

// Swaps values[i] with values[bit_reverse(i, size)] for every pair, in place. size: a power of
// two, 1 to 2^30.
void bit_reverse_permute(complex_value* values, int size);

// How a plan holds its twiddles; the transforms give the same bits with either.
enum class plan_form {
  // Stage tables up to 2^16 points, each distinct angle once above: the least memory and the
  // quickest to make, for a plan used once or a few times.
  compact,
  // Stage tables up to 2^18 points (at 2^18, 36 MiB where compact holds 19 MiB), each distinct
  // angle once above: the transforms read their twiddles in sequence and take about a quarter
  // less time at 2^17, 40% less at 2^18; for a plan kept and used many times.
  in_sequence,
};

namespace detail {
struct plan_state;
struct plan_access;
}  // namespace detail

// Everything one transform length needs, made once by make_fft_plan and shared by every
// transform of that length: the twiddle factors of its butterflies, (cos theta, -sin theta) with
// theta taken from the butterfly's absolute index, each the C library's cosine and sine of that
// angle to the bit. A plan is never changed after it is made, so any number of threads may use
// one at once. It moves but is not copied (it may hold gigabytes); a plan moved from is the plan
// of size 1.
class fft_plan {
 public:
  fft_plan(fft_plan&& other) noexcept;
  fft_plan& operator=(fft_plan&& other) noexcept;
  fft_plan(const fft_plan&) = delete;
  fft_plan& operator=(const fft_plan&) = delete;
  ~fft_plan();

  int size() const noexcept;        // the transform length, a power of two
  plan_form form() const noexcept;  // as make_fft_plan was asked

 private:
  friend struct detail::plan_access;
  explicit fft_plan(std::unique_ptr<detail::plan_state> state) noexcept;
  std::unique_ptr<detail::plan_state> state_;  // null in a plan moved from
};

// The plan for transforms of next_pow2(count) points, in the given form; count: 0 (the plan of
// size 1) to 2^30. Most twiddles are computed without calling the C library, to the same bits
// (where that has been checked: the glibc versions listed in the library, asked at run time,
// plans up to 2^24 points); the rest, and all of them elsewhere, come from std::cos and std::sin.
// On several threads the twiddles are cut into ranges that each thread computes with the same
// operations: the same plan to the bit.
fft_plan make_fft_plan(int count, plan_form form = plan_form::compact, thread_use threads = 1);

// How many twiddles make_fft_plan(count, form) holds.
std::size_t plan_twiddle_count(int count, plan_form form = plan_form::compact);

// The forward transform of values[0 .. plan.size() - 1], in place. On several threads, work is
// shared out only where each element's operations stay those of one thread, in the same order:
// the same bits at every count.
complex_value* fft_in_place(const fft_plan& plan, complex_value* values, thread_use threads = 1);

// The forward transform of values[0 .. count - 1] extended with zeros to L = next_pow2(count)
// points: a new sequence of L values; count: 0 (one value, (0, 0)) to 2^30. The second form takes
// a plan of size L made beforehand.
std::vector<complex_value> fft(const complex_value* values, int count);
std::vector<complex_value> fft(const fft_plan& plan, const complex_value* values, int count);

// The inverse transform of values[0 .. count - 1], in place, with the factor 1/count; count: a
// power of two, 1 to 2^30, and the plan's size.
complex_value* ifft(complex_value* values, int count);
complex_value* ifft(const fft_plan& plan, complex_value* values, int count);

// The transforms of two real sequences of count values through one complex transform: returns
// the spectrum of a and writes the spectrum of b into b_spectrum[0 .. count - 1]; count: a power
// of two, 1 to 2^30.
std::vector<complex_value> fft_two_real(const double* a, const double* b, int count,
                                        complex_value* b_spectrum);

// The linear convolution r[n] = sum over k of x[k] * h[n - k] through one transform of
// L = next_pow2(x_count + h_count - 1) points: returns L values, of which the first
// x_count + h_count - 1 are the convolution and the rest are zero up to rounding. Both counts
// at least 1, the full length x_count + h_count - 1 at most 2^30.
std::vector<double> fft_convolve(const double* x, int x_count, const double* h, int h_count);

// The same convolution, to the bit, with a plan made beforehand (make_fft_plan of the full
// length), so that many convolutions of one length share it; a plan may be read by many threads
// at once. The plan's size must be L. On several threads as fft_in_place.
std::vector<double> fft_convolve(const fft_plan& plan, const double* x, int x_count,
                                 const double* h, int h_count, thread_use threads = 1);

// The full spectrum of one real sequence through one complex transform of half its length:
// returns count values X[k] ~ sum over n of x[n] * exp(-2*pi*i*n*k / count), k = 0 .. count - 1.
// The even and odd samples go through fft_two_real and are joined with twiddles of angle
// k * (6.2831852 / count); count: a power of two, 2 to 2^30.
// Accuracy: the constant 6.2831852 is kept so that results stay the same to the bit, but it is
// short of 2*pi, so the joining angles are about 1.7e-8 (relative) too small. The results differ
// from fft's by errors of the order of 1e-7 of the input's magnitude, far above double rounding,
// and X[count - k] is the conjugate of X[k] only to that order: for 16 values in [-1, 1] the
// two differ by 4e-8 to 3e-7, where fft's differ by about 1e-14.
std::vector<complex_value> fft_real_halves(const double* x, int count);

}  // namespace spectral

#endif
