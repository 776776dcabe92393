// A complex transform for convolution only, on split arrays (real parts in one, imaginary parts
// in another). The forward transform leaves its spectrum in an order of its own (not the natural
// one, not bit-reversed either) and the inverse takes that same order back to natural time order,
// so a spectrum is only ever multiplied, element by element, with another spectrum of the same
// plan. There is no permutation pass at all.
//
// Each stage's twiddles are taken from the position within the block, shared by every block of
// the stage, and computed once with the C library's cos and sin: the results are not those of
// fft(), whose angles come from the absolute index. See split_fft.cpp for the error bound.
#ifndef SPECTRAL_SPLIT_FFT_H
#define SPECTRAL_SPLIT_FFT_H

#include <cstddef>
#include <new>
#include <vector>

namespace spectral::detail {

// Storage aligned to a cache line, so that no vector load of the kernels straddles two lines.
template <class T>
struct cache_aligned_allocator {
  using value_type = T;
  static constexpr std::align_val_t alignment{64};
  cache_aligned_allocator() = default;
  template <class U>
  cache_aligned_allocator(const cache_aligned_allocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), alignment)); }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, alignment); }
  template <class U>
  bool operator==(const cache_aligned_allocator<U>&) const noexcept {
    return true;
  }
};

using aligned_doubles = std::vector<double, cache_aligned_allocator<double>>;

struct split_plan {
  int size = 0;       // points: a power of two, 16 to 2^26
  int chunk = 0;      // the stages on blocks of at most this many points run one chunk at a time
  bool avx2 = false;  // run the AVX2 forms of the kernels (processor.h)
  // For each radix-4 stage, largest block first, for every 4 consecutive positions j within a
  // quarter block: the real parts of w^j, then their imaginary parts, then those of w^2j and
  // w^3j, w = exp(-2*pi*i / block).
  aligned_doubles twiddles;
  std::vector<int> stage_blocks;            // the block of each radix-4 stage, largest first
  std::vector<std::size_t> stage_twiddles;  // where each stage's twiddles start
};

// The plan for transforms of size points; size must be a power of two from 16 to 2^26. The
// stages on blocks of at most max_chunk points (a power of two, at least 16) are grouped into
// chunks, so that each chunk stays in the cache while all of them run.
split_plan make_split_plan(int size, int max_chunk);

// How many doubles of twiddles make_split_plan(size, max_chunk) holds.
std::size_t split_twiddle_count(int size, int max_chunk);

// The forward transform is forward_top on the whole arrays, then forward_chunk on each chunk
// (at offsets 0, chunk, 2 * chunk, ...); the inverse is inverse_chunk on each chunk, then
// inverse_top. The inverse is the forward's inverse times size: it gives back size * x.
void forward_top(const split_plan& plan, double* re, double* im);
void forward_chunk(const split_plan& plan, double* re, double* im);
void inverse_chunk(const split_plan& plan, double* re, double* im);
void inverse_top(const split_plan& plan, double* re, double* im);

// The whole forward and inverse transforms.
void forward(const split_plan& plan, double* re, double* im);
void inverse(const split_plan& plan, double* re, double* im);

// z <- z * h over count elements (count a multiple of 4), element by element: the real part
// z.re*h.re - z.im*h.im, the imaginary part z.re*h.im + z.im*h.re.
void multiply(const split_plan& plan, double* z_re, double* z_im, const double* h_re,
              const double* h_im, int count);
// y <- y + z * h (accumulate) or y <- z * h (first), in the same form.
void multiply_add(const split_plan& plan, double* y_re, double* y_im, const double* z_re,
                  const double* z_im, const double* h_re, const double* h_im, int count,
                  bool first);

}  // namespace spectral::detail

#endif
