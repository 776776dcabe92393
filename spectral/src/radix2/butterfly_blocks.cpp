#include "radix2/butterfly_blocks.h"

#include <cstring>

#include "common/processor.h"

namespace spectral::detail {

namespace {

// Two complex values side by side: re, im, re, im. Element-wise vector arithmetic is the same
// IEEE operation on each lane as the scalar code, so the vector form changes no bit.
typedef double pair_of_complex __attribute__((vector_size(32)));
typedef long long lane_index __attribute__((vector_size(32)));

#if defined(__clang__)
#define SPECTRAL_SHUFFLE(v, a, b, c, d) __builtin_shufflevector(v, v, a, b, c, d)
#define SPECTRAL_SHUFFLE2(u, v, a, b, c, d) __builtin_shufflevector(u, v, a, b, c, d)
#else
#define SPECTRAL_SHUFFLE(v, a, b, c, d) __builtin_shuffle(v, lane_index{a, b, c, d})
#define SPECTRAL_SHUFFLE2(u, v, a, b, c, d) __builtin_shuffle(u, v, lane_index{a, b, c, d})
#endif

// Every helper is inlined into both forms of each kernel (see the end of the file), so that each
// is compiled for its own instruction set.
#define BUTTERFLY_INLINE [[gnu::always_inline]] inline

// The vectors are passed by reference and results written through one: a 32-byte vector passed
// or returned by value has another calling convention in the form built without AVX, which
// the compilers warn of, though every helper here is inlined.
BUTTERFLY_INLINE void load(const complex_value* p, pair_of_complex& v) {
  std::memcpy(&v, p, sizeof v);
}

BUTTERFLY_INLINE void load(const complex_value* p, const complex_value* q, pair_of_complex& v) {
  v = pair_of_complex{p->re, p->im, q->re, q->im};
}

BUTTERFLY_INLINE void store(complex_value* p, const pair_of_complex& v) {
  std::memcpy(p, &v, sizeof v);
}

// (h.re*w.re - h.im*w.im, h.re*w.im + h.im*w.re) for both lanes. The difference is formed as
// the sum with the negated product, which IEEE arithmetic defines it to be; the sum's operands
// come in the other order, and addition commutes exactly.
BUTTERFLY_INLINE void multiply(const pair_of_complex& h, const pair_of_complex& w,
                               pair_of_complex& product) {
  const pair_of_complex w_re = SPECTRAL_SHUFFLE(w, 0, 0, 2, 2);
  const pair_of_complex w_im = SPECTRAL_SHUFFLE(w, 1, 1, 3, 3);
  const pair_of_complex h_swapped = SPECTRAL_SHUFFLE(h, 1, 0, 3, 2);
  const pair_of_complex signs = {-1.0, 1.0, -1.0, 1.0};
  product = h * w_re + (h_swapped * w_im) * signs;
}

BUTTERFLY_INLINE void butterfly(complex_value& lo, complex_value& hi, complex_value w) {
  const complex_value t = complex_mul(hi, w);
  const complex_value a = lo;
  lo = complex_add(a, t);
  hi = complex_sub(a, t);
}

// Two twiddles, w[0] and w[stride]. Each loop below comes in one form for twiddles in sequence
// and one for twiddles at a stride, so that it does not test which on every step.
template <bool in_sequence>
BUTTERFLY_INLINE void twiddle_pair(const complex_value* w, std::size_t stride,
                                   pair_of_complex& pair) {
  if constexpr (in_sequence)
    load(w, pair);
  else
    load(w, w + stride, pair);
}

// butterfly() for two butterflies side by side.
BUTTERFLY_INLINE void vector_butterfly(pair_of_complex& lo, pair_of_complex& hi,
                                       const pair_of_complex& w) {
  pair_of_complex t;
  multiply(hi, w, t);
  const pair_of_complex a = lo;
  lo = a + t;
  hi = a - t;
}

// Blocks of two elements: the lower and upper elements alternate, so two butterflies' worth is
// gathered into one vector of lower and one of upper elements, and spread back afterwards.
template <bool in_sequence>
BUTTERFLY_INLINE void adjacent_pairs(complex_value* first, int blocks, const complex_value* w,
                                     std::size_t stride) {
  int b = 0;
  for (; b + 2 <= blocks; b += 2) {
    complex_value* p = first + 2 * b;
    pair_of_complex v0, v1, w_pair, t;
    load(p, v0);
    load(p + 2, v1);
    const pair_of_complex a = SPECTRAL_SHUFFLE2(v0, v1, 0, 1, 4, 5);
    const pair_of_complex h = SPECTRAL_SHUFFLE2(v0, v1, 2, 3, 6, 7);
    twiddle_pair<in_sequence>(w + static_cast<std::size_t>(b) * stride, stride, w_pair);
    multiply(h, w_pair, t);
    const pair_of_complex sum = a + t;
    const pair_of_complex difference = a - t;
    store(p, SPECTRAL_SHUFFLE2(sum, difference, 0, 1, 4, 5));
    store(p + 2, SPECTRAL_SHUFFLE2(sum, difference, 2, 3, 6, 7));
  }
  for (; b < blocks; ++b)
    butterfly(first[2 * b], first[2 * b + 1], w[static_cast<std::size_t>(b) * stride]);
}

BUTTERFLY_INLINE void adjacent_pairs_body(complex_value* first, int blocks, const complex_value* w,
                                          std::size_t stride) {
  if (stride == 1) {
    adjacent_pairs<true>(first, blocks, w, 1);
  } else {
    adjacent_pairs<false>(first, blocks, w, stride);
  }
}

// One run of butterflies inside a block.
template <bool in_sequence>
BUTTERFLY_INLINE void run_in_block(complex_value* lo, complex_value* hi, const complex_value* w,
                                   std::size_t stride, int run) {
  int j = 0;
  for (; j + 2 <= run; j += 2) {
    pair_of_complex a, h, w_pair;
    load(lo + j, a);
    load(hi + j, h);
    twiddle_pair<in_sequence>(w + static_cast<std::size_t>(j) * stride, stride, w_pair);
    vector_butterfly(a, h, w_pair);
    store(lo + j, a);
    store(hi + j, h);
  }
  for (; j < run; ++j) butterfly(lo[j], hi[j], w[static_cast<std::size_t>(j) * stride]);
}

BUTTERFLY_INLINE void blocks_body(complex_value* first, int half, int blocks,
                                  const complex_value* w, std::size_t stride) {
  for (int b = 0; b < blocks; ++b) {
    complex_value* lo = first + static_cast<std::size_t>(b) * 2 * half;
    const complex_value* wb = w + static_cast<std::size_t>(b) * half * stride;
    if (stride == 1) {
      run_in_block<true>(lo, lo + half, wb, 1, half);
    } else {
      run_in_block<false>(lo, lo + half, wb, stride, half);
    }
  }
}

template <bool in_sequence>
BUTTERFLY_INLINE void twiddle_pair_at(const twiddle_run& run, int j, pair_of_complex& pair) {
  twiddle_pair<in_sequence>(run.first + static_cast<std::size_t>(j) * run.stride, run.stride, pair);
}

BUTTERFLY_INLINE complex_value twiddle_at(const twiddle_run& run, int j) {
  return run.first[static_cast<std::size_t>(j) * run.stride];
}

// In sequence: every run has a stride of 1.
template <bool in_sequence>
BUTTERFLY_INLINE void two_stages(complex_value* first, int quarter, int count,
                                 const twiddle_run runs[4]) {
  complex_value* b_row = first + quarter;
  complex_value* c_row = first + 2 * quarter;
  complex_value* d_row = first + 3 * quarter;
  int j = 0;
  for (; j + 2 <= count; j += 2) {
    pair_of_complex a, b, c, d, w;
    load(first + j, a);
    load(b_row + j, b);
    load(c_row + j, c);
    load(d_row + j, d);
    twiddle_pair_at<in_sequence>(runs[0], j, w);
    vector_butterfly(a, b, w);
    twiddle_pair_at<in_sequence>(runs[1], j, w);
    vector_butterfly(c, d, w);
    twiddle_pair_at<in_sequence>(runs[2], j, w);
    vector_butterfly(a, c, w);
    twiddle_pair_at<in_sequence>(runs[3], j, w);
    vector_butterfly(b, d, w);
    store(first + j, a);
    store(b_row + j, b);
    store(c_row + j, c);
    store(d_row + j, d);
  }
  for (; j < count; ++j) {
    butterfly(first[j], b_row[j], twiddle_at(runs[0], j));
    butterfly(c_row[j], d_row[j], twiddle_at(runs[1], j));
    butterfly(first[j], c_row[j], twiddle_at(runs[2], j));
    butterfly(b_row[j], d_row[j], twiddle_at(runs[3], j));
  }
}

BUTTERFLY_INLINE void two_stages_body(complex_value* first, int quarter, int count,
                                      const twiddle_run runs[4]) {
  if (runs[0].stride == 1 && runs[1].stride == 1 && runs[2].stride == 1 && runs[3].stride == 1)
    two_stages<true>(first, quarter, count, runs);
  else
    two_stages<false>(first, quarter, count, runs);
}

BUTTERFLY_INLINE void two_stages_in_blocks_body(complex_value* first, int quarter, int blocks,
                                                const complex_value* first_stage,
                                                const complex_value* second_stage) {
  for (int b = 0; b < blocks; ++b) {
    const std::size_t offset = 2 * static_cast<std::size_t>(quarter) * static_cast<std::size_t>(b);
    const twiddle_run runs[4] = {{first_stage + offset, 1},
                                 {first_stage + offset + quarter, 1},
                                 {second_stage + offset, 1},
                                 {second_stage + offset + quarter, 1}};
    two_stages<true>(first + 2 * offset, quarter, quarter, runs);
  }
}

SPECTRAL_KERNEL_FORMS(adjacent_pairs,
                      (complex_value * first, int blocks, const complex_value* w,
                       std::size_t stride),
                      (first, blocks, w, stride))
SPECTRAL_KERNEL_FORMS(blocks,
                      (complex_value * first, int half, int blocks, const complex_value* w,
                       std::size_t stride),
                      (first, half, blocks, w, stride))
SPECTRAL_KERNEL_FORMS(two_stages,
                      (complex_value * first, int quarter, int count, const twiddle_run runs[4]),
                      (first, quarter, count, runs))
SPECTRAL_KERNEL_FORMS(two_stages_in_blocks,
                      (complex_value * first, int quarter, int blocks,
                       const complex_value* first_stage, const complex_value* second_stage),
                      (first, quarter, blocks, first_stage, second_stage))

}  // namespace

void butterfly_two_stages(bool avx2, complex_value* first, int quarter, const twiddle_run runs[4]) {
  SPECTRAL_KERNEL_CALL(avx2, two_stages, (first, quarter, quarter, runs));
}

void butterfly_two_stages_part(bool avx2, complex_value* first, int quarter, int j_begin, int j_end,
                               const twiddle_run runs[4]) {
  const auto shift = [j_begin](twiddle_run run) {
    return twiddle_run{run.first + static_cast<std::size_t>(j_begin) * run.stride, run.stride};
  };
  const twiddle_run shifted[4] = {shift(runs[0]), shift(runs[1]), shift(runs[2]), shift(runs[3])};
  SPECTRAL_KERNEL_CALL(avx2, two_stages, (first + j_begin, quarter, j_end - j_begin, shifted));
}

void butterfly_two_stages_in_blocks(bool avx2, complex_value* first, int quarter, int blocks,
                                    const complex_value* first_stage,
                                    const complex_value* second_stage) {
  SPECTRAL_KERNEL_CALL(avx2, two_stages_in_blocks,
                       (first, quarter, blocks, first_stage, second_stage));
}

void butterfly_blocks(bool avx2, complex_value* first, int half, int blocks, const complex_value* w,
                      std::size_t stride) {
  if (half == 1) {
    SPECTRAL_KERNEL_CALL(avx2, adjacent_pairs, (first, blocks, w, stride));
  } else {
    SPECTRAL_KERNEL_CALL(avx2, blocks, (first, half, blocks, w, stride));
  }
}

}  // namespace spectral::detail
