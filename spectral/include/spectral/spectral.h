// spectral: complex values, radix-2 transforms and convolution through the transform.
//
// Conventions, once for the whole header:
// - The forward transform is X[k] = sum over n of x[n] * exp(-2*pi*i*n*k / L); it is not scaled.
//   The inverse, ifft, carries the 1/L, so ifft(fft(x)) gives back x up to rounding.
// - A routine that returns a std::vector has allocated it; the caller owns it. A routine that
//   works in place returns the pointer it was given. Input arrays are never changed.
// - Counts are signed 32-bit. Transform lengths are powers of two up to 2^30.
// - A broken precondition throws before anything is read or written: a count outside a
//   routine's domain, or a plan of another size than the call takes, std::invalid_argument; a
//   count or length above the largest a routine takes, std::length_error (both are
//   std::logic_error: a fault of the caller, never of the data). The domain of each routine is
//   stated beside it; next_pow2 and bit_reverse are defined for every argument.
// - The rounding of every step is fixed: each product, sum and difference is a separately
//   rounded IEEE double operation in a fixed order, and each twiddle angle is taken from the
//   element's absolute index. Results are therefore reproducible to the bit with one C library
//   on one machine. The library must be built without fused multiply-add contraction.
// - On a processor with AVX2 and FMA a plan runs the kernels' AVX2 forms, chosen when it is
//   made; the environment variable SPECTRAL_PORTABLE=1 forces the portable forms. Both give the
//   same bits.
// - Nothing is kept between calls, and no thread outlives the call that started it but for the
//   moment it takes to notice that its work is over. Memory is taken through std::vector, so
//   running out of it throws std::bad_alloc; besides the refusals above, no other exception is
//   thrown.
#ifndef SPECTRAL_SPECTRAL_H
#define SPECTRAL_SPECTRAL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace spectral {

struct complex_value {
  double re;
  double im;
};

constexpr complex_value complex_add(complex_value a, complex_value b) {
  return {a.re + b.re, a.im + b.im};
}
constexpr complex_value complex_sub(complex_value a, complex_value b) {
  return {a.re - b.re, a.im - b.im};
}
constexpr complex_value complex_mul(complex_value a, complex_value b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
constexpr complex_value complex_conj(complex_value a) { return {a.re, -a.im}; }
constexpr complex_value complex_scale(complex_value a, double s) { return {a.re * s, a.im * s}; }

// The largest transform length: 2^30 points.
inline constexpr int max_transform_size = 1 << 30;

// The smallest power of two not below n, for 1 <= n <= 2^30; 1 for n <= 0; 0 for n > 2^30,
// where no power of two fits in an int.
int next_pow2(int n);

// index with its lowest w bits in reverse order, w being the smallest whole number with
// 2^w >= size, capped at 30 (0 for size <= 1). Bits of index above the lowest w, and its sign,
// are ignored, so the result always lies in [0, 2^w).
int bit_reverse(int index, int size);

// Swaps values[i] with values[bit_reverse(i, size)] for every pair, in place. size: a power of
// two, 1 to 2^30.
void bit_reverse_permute(complex_value* values, int size);

namespace detail {
class work_team;
struct team_access;
}  // namespace detail

// Threads that the pieces of a computation are shared among: the caller and threads - 1
// helpers (threads below 1 count as 1, above 256 as 256), which take pieces from a common
// counter, so that one the system has put to sleep delays only the piece it holds. Made once and
// handed to several routines, it saves each of them starting threads of its own (a fraction of a
// millisecond). The routines that take a thread count make a team of their own for the call.
// A team serves one caller at a time; its helpers end with it.
class thread_team {
 public:
  explicit thread_team(int threads);
  ~thread_team();
  thread_team(const thread_team&) = delete;
  thread_team& operator=(const thread_team&) = delete;

  int size() const noexcept;

  // task(i) for every i in [0, count), each once, on any thread of the team, the caller's
  // included; returns when all are done. For work whose pieces do not depend on each other, such
  // as a pass over a large array in ranges. A task must not throw.
  template <class Task>
  void for_each(int count, Task&& task) {
    using task_type = std::remove_reference_t<Task>;
    run(
        count, [](void* context, int i) { (*static_cast<task_type*>(context))(i); },
        const_cast<void*>(static_cast<const void*>(&task)));
  }

 private:
  friend struct detail::team_access;
  void run(int count, void (*call)(void*, int), void* context);
  std::unique_ptr<detail::work_team> team_;
};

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
struct plan_access;
}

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

  int size() const noexcept { return size_; }        // the transform length, a power of two
  plan_form form() const noexcept { return form_; }  // as make_fft_plan was asked

 private:
  friend struct detail::plan_access;
  fft_plan() = default;

  int size_ = 1;
  int stages_ = 0;  // log2(size)
  plan_form form_ = plan_form::compact;
  bool avx2_ = false;  // runs the kernels' AVX2 forms
  const complex_value* twiddles_ = nullptr;
  std::size_t twiddle_count_ = 0;
  std::shared_ptr<const void> storage_;  // what holds the twiddles: the plan's own or an image's
};

// The plan for transforms of next_pow2(count) points, in the given form; count: 0 (the plan of
// size 1) to 2^30. Most twiddles are computed without calling the C library, to the same bits
// (where that has been checked: the glibc versions listed in the library, asked at run time,
// plans up to 2^24 points); the rest, and all of them elsewhere, come from std::cos and std::sin.
fft_plan make_fft_plan(int count, plan_form form = plan_form::compact);

// The same plan, to the bit, made by up to `threads` threads (below 1 counts as 1): the
// twiddles are cut into ranges that each thread computes with the same operations.
fft_plan make_fft_plan(int count, plan_form form, int threads);
fft_plan make_fft_plan(int count, plan_form form, thread_team& team);

// A plan's image: the bytes that keep it in a file, for a later process to use in place. A header
// of plan_image_header_bytes (what made the plan's bits, the length, a checksum of the whole)
// then the twiddles as little-endian doubles. Images are made and read on little-endian machines
// only; elsewhere plan_image_bytes is 0 and no image is read.
inline constexpr std::size_t plan_image_header_bytes = 128;

// A file name that says everything that makes the plan's bits: its size and form, this
// library's version, the C library's (its cosine and sine), and the method of its twiddles,
// e.g. "plan-2^18-compact-0.1.0-glibc-2.36-avx2-fma". count and form as for make_fft_plan.
std::string plan_image_name(int count, plan_form form);

// The bytes of plan's image.
std::size_t plan_image_bytes(const fft_plan& plan);

// The header of plan's image, its checksum summed on up to `threads` threads; the rest of the
// image is the plan's twiddles as they are in memory, plan_image_twiddles.
std::array<std::byte, plan_image_header_bytes> plan_image_header(const fft_plan& plan,
                                                                 int threads = 1);
std::array<std::byte, plan_image_header_bytes> plan_image_header(const fft_plan& plan,
                                                                 thread_team& team);
const std::byte* plan_image_twiddles(const fft_plan& plan);

// The plan an image holds, for make_fft_plan(count, form) — its twiddles read in place from
// image, which must stay readable and unchanged while the plan or a plan moved from it lives
// (keeper, held by the plan, may own it) — or nothing where the image is not the whole image of
// that plan made by this library with this C library: a wrong length, header or checksum (a file
// cut short, damaged, or made by another version) gives nothing and is never partly used. The
// checksum is read on up to `threads` threads. image must be aligned to 16 bytes.
std::optional<fft_plan> plan_from_image(const std::byte* image, std::size_t bytes, int count,
                                        plan_form form, std::shared_ptr<const void> keeper,
                                        int threads = 1);
std::optional<fft_plan> plan_from_image(const std::byte* image, std::size_t bytes, int count,
                                        plan_form form, std::shared_ptr<const void> keeper,
                                        thread_team& team);

// How many twiddles make_fft_plan(count, form) holds.
std::size_t plan_twiddle_count(int count, plan_form form = plan_form::compact);

// The forward transform of values[0 .. plan.size() - 1], in place.
complex_value* fft_in_place(const fft_plan& plan, complex_value* values);

// The same transform, to the bit, on up to `threads` threads (below 1 counts as 1). Work is
// shared out only where each element's operations stay those of one thread, in the same order;
// the threads take pieces from a common counter, the caller among them, and live for this call
// only.
complex_value* fft_in_place(const fft_plan& plan, complex_value* values, int threads);
complex_value* fft_in_place(const fft_plan& plan, complex_value* values, thread_team& team);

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
// at once. The plan's size must be L.
std::vector<double> fft_convolve(const fft_plan& plan, const double* x, int x_count,
                                 const double* h, int h_count);

// The same convolution, to the bit, on up to `threads` threads (as fft_in_place's).
std::vector<double> fft_convolve(const fft_plan& plan, const double* x, int x_count,
                                 const double* h, int h_count, int threads);
std::vector<double> fft_convolve(const fft_plan& plan, const double* x, int x_count,
                                 const double* h, int h_count, thread_team& team);

// The same linear convolution for sequences of any length, computed block by block in the
// caller's own array: values[0 .. x_count - 1] holds x on entry and
// values[0 .. x_count + h_count - 2] the convolution on return, so values must have room for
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
// is kept between calls. With `threads` (below 1 counts as 1), that many threads share the
// frames, each frame's arithmetic unchanged and the cut into blocks set by the counts alone: the
// same bits at every thread count. Each thread beyond the first holds one more frame, and with
// several partitions one more sum: at most 4 MiB a thread.
double* fft_convolve_in_place(double* values, int x_count, const double* h, int h_count,
                              int threads = 1);
double* fft_convolve_in_place(double* values, int x_count, const double* h, int h_count,
                              thread_team& team);

// The same block convolution of two sequences of 16-bit samples, held in floats: writes
// out[0 .. x_count + h_count - 2], the caller's array of that many floats (what it holds on
// entry does not matter; it must not overlap x or h), and returns out. A result in half the memory
// of doubles, read straight from the samples: each value is within the bound above plus 2^-24 of
// its own magnitude of the exact convolution, except where the outputs of the longer sequence's
// two halves meet (the shorter's length less one values, from the middle on): there a value is
// the sum of two parts each rounded to a float, and may be off by 2^-24 of the first part's
// magnitude more, at most 2^-24 * sum|filter| * max|signal|. Counts as for fft_convolve_in_place.
float* fft_convolve_samples(const std::int16_t* x, int x_count, const std::int16_t* h, int h_count,
                            float* out, int threads = 1);
float* fft_convolve_samples(const std::int16_t* x, int x_count, const std::int16_t* h, int h_count,
                            float* out, thread_team& team);

// The memory fft_convolve_in_place and fft_convolve_samples take beyond the caller's arrays for
// these counts, in bytes, at most 4 KiB above their peak: the plan of the block transform, the
// filter's spectra, the last P windows' spectra and the windows' history. About 40 bytes a point
// of L and 16 bytes a filter sample with one partition (at most 12 MiB), 64 bytes a filter sample
// and 4 MiB more with several. Counts as for fft_convolve_in_place. On `threads` threads (below 1
// counts as 1), each thread beyond the first holds one more window's spectrum, and with several
// partitions one more sum: 16 or 32 bytes a point of L (at most 4 MiB a thread).
std::size_t block_convolution_bytes(int x_count, int h_count, int threads = 1);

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

// ---- The fast arithmetic ----
//
// A transform and a convolution that give up the fixed bits above for speed, for callers who
// need every value close to the exact result and the same bytes on every run, not the defined
// rounding. They hold to these rules instead, which replace the conventions above for this part:
// - Lengths are any even L = 2^a * 3^b * 5^c from 2 to 2^30; fast_transform_size chooses one.
// - Each step is a separately rounded IEEE double operation in an order fixed by the length
//   alone (no plan is chosen by timing), and the AVX2 form, chosen as the plans' are (above, with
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
// many threads at once.
class fast_real_transform {
 public:
  int size() const;
  int spectrum_size() const { return size() / 2 + 1; }
  // The transform of values[0 .. count - 1] extended with zeros to size() points: writes
  // spectrum_size() values to re and im. count must be 0 to size().
  void forward(const double* values, int count, double* re, double* im) const;
  // The inverse of a half spectrum (its imaginary parts at 0 and L/2 are taken as zero): writes
  // size() values.
  void inverse(const double* re, const double* im, double* values) const;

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
  std::vector<double> convolve(const double* x, int x_count) const;
  std::vector<double> convolve(const std::int16_t* x, int x_count) const;
  // The bound above for this x; the same preconditions as convolve.
  double error_bound(const double* x, int x_count) const;
  double error_bound(const std::int16_t* x, int x_count) const;

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace spectral

#endif
