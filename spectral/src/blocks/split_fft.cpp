#include "blocks/split_fft.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "common/processor.h"

// Radix-4 decimation in frequency: the forward transform runs the stages from the largest block
// down, each butterfly followed by its twiddles; the inverse undoes each stage in the reverse
// order, the conjugate twiddles first, then the butterfly with +i for -i. Neither stage order
// ever reorders the data: the spectrum is left in the order the stages make, which is all a
// convolution needs. Every stage but the last two works on 4 consecutive positions of a quarter
// block at once, one vector each of real and of imaginary parts; the last two (blocks of 16 or 8
// points and then of 4) run together on 16 points held in registers, with one 4 x 4 transpose
// between them.
//
// Error bound: each radix-2 level adds and subtracts, rounded once, and multiplies by twiddles
// within mu of exact: 3u from the tables (u = 2^-53; see unit_root), 15u where the kernels form
// w^2j and w^3j as products. By the usual argument for such transforms the computed spectrum Z'
// of z then satisfies ||Z' - Z|| <= e * ||Z|| in the 2-norm, e = log2(size) * eta + O(u^2) with
// eta = mu + 4u * (sqrt(2) + mu) < 21u. The convolution's own bound (convolve_blocks.cpp)
// follows from this.
//
// Vector arithmetic is element by element on lanes of doubles, each operation rounded as the
// same scalar one; no fused multiply-add is formed (the AVX2 forms do not enable FMA).

namespace spectral::detail {

namespace {

typedef double lanes __attribute__((vector_size(32)));
typedef long long lane_index __attribute__((vector_size(32)));

#define SPLIT_INLINE [[gnu::always_inline]] inline

#if defined(__clang__)
#define SPLIT_SHUFFLE(u, v, a, b, c, d) __builtin_shufflevector(u, v, a, b, c, d)
#else
#define SPLIT_SHUFFLE(u, v, a, b, c, d) __builtin_shuffle(u, v, lane_index{a, b, c, d})
#endif

// Four complex values: their real parts in one vector, their imaginary parts in another. The
// kernels pass these by reference only, never a bare vector by value, so that no function's
// calling convention depends on whether the caller was built with AVX.
struct quad {
  lanes re;
  lanes im;
};

SPLIT_INLINE quad load(const double* re, const double* im) {
  quad v;
  std::memcpy(&v.re, re, sizeof v.re);
  std::memcpy(&v.im, im, sizeof v.im);
  return v;
}

SPLIT_INLINE void store(double* re, double* im, const quad& v) {
  std::memcpy(re, &v.re, sizeof v.re);
  std::memcpy(im, &v.im, sizeof v.im);
}

SPLIT_INLINE quad add(const quad& a, const quad& b) { return {a.re + b.re, a.im + b.im}; }
SPLIT_INLINE quad sub(const quad& a, const quad& b) { return {a.re - b.re, a.im - b.im}; }
SPLIT_INLINE quad mul(const quad& a, const quad& w) {
  return {a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re};
}
SPLIT_INLINE quad mul_conj(const quad& a, const quad& w) {
  return {a.re * w.re + a.im * w.im, a.im * w.re - a.re * w.im};
}
// a - i*b and a + i*b.
SPLIT_INLINE quad sub_i(const quad& a, const quad& b) { return {a.re + b.im, a.im - b.re}; }
SPLIT_INLINE quad add_i(const quad& a, const quad& b) { return {a.re - b.im, a.im + b.re}; }

// The 4-point transform of (a0, a1, a2, a3) lane by lane, its outputs 0, 2, 1, 3 (in that
// order of frequency) left in a0, a1, a2, a3 as the decimation in frequency places them:
// a0 <- t0 + t2, a2 <- t0 - t2, a1 <- t1 - i*t3, a3 <- t1 + i*t3.
SPLIT_INLINE void forward_butterfly(quad& a0, quad& a1, quad& a2, quad& a3) {
  const quad t0 = add(a0, a2);
  const quad t1 = sub(a0, a2);
  const quad t2 = add(a1, a3);
  const quad t3 = sub(a1, a3);
  a0 = add(t0, t2);
  a2 = sub(t0, t2);
  a1 = sub_i(t1, t3);
  a3 = add_i(t1, t3);
}

// The inverse of forward_butterfly times 4.
SPLIT_INLINE void inverse_butterfly(quad& a0, quad& a1, quad& a2, quad& a3) {
  const quad p = add(a0, a2);
  const quad m = sub(a0, a2);
  const quad r = add(a1, a3);
  const quad e = sub(a1, a3);
  a0 = add(p, r);
  a2 = sub(p, r);
  a1 = add_i(m, e);
  a3 = sub_i(m, e);
}

SPLIT_INLINE void transpose(lanes& a, lanes& b, lanes& c, lanes& d) {
  const lanes ab_even = SPLIT_SHUFFLE(a, b, 0, 4, 2, 6);
  const lanes ab_odd = SPLIT_SHUFFLE(a, b, 1, 5, 3, 7);
  const lanes cd_even = SPLIT_SHUFFLE(c, d, 0, 4, 2, 6);
  const lanes cd_odd = SPLIT_SHUFFLE(c, d, 1, 5, 3, 7);
  a = SPLIT_SHUFFLE(ab_even, cd_even, 0, 1, 4, 5);
  b = SPLIT_SHUFFLE(ab_odd, cd_odd, 0, 1, 4, 5);
  c = SPLIT_SHUFFLE(ab_even, cd_even, 2, 3, 6, 7);
  d = SPLIT_SHUFFLE(ab_odd, cd_odd, 2, 3, 6, 7);
}

SPLIT_INLINE void transpose(quad& a, quad& b, quad& c, quad& d) {
  transpose(a.re, b.re, c.re, d.re);
  transpose(a.im, b.im, c.im, d.im);
}

// The twiddles of positions j .. j + 3 of a stage: from its table, or, for the stages whose
// table holds w^j alone, with w^2j = w^j * w^j and w^3j = w^j * w^2j.
template <bool derived>
SPLIT_INLINE void stage_twiddles(const double* w, std::size_t j, quad& w1, quad& w2, quad& w3) {
  if constexpr (derived) {
    w1 = load(w + 2 * j, w + 2 * j + 4);
    w2 = mul(w1, w1);
    w3 = mul(w1, w2);
  } else {
    const double* wj = w + 6 * j;
    w1 = load(wj, wj + 4);
    w2 = load(wj + 8, wj + 12);
    w3 = load(wj + 16, wj + 20);
  }
}

// One radix-4 stage on every block of `block` points in [0, count).
template <bool derived>
SPLIT_INLINE void forward_stage(double* re, double* im, std::size_t count, int block,
                                const double* w) {
  const std::size_t q = static_cast<std::size_t>(block) / 4;
  for (std::size_t b = 0; b < count; b += static_cast<std::size_t>(block)) {
    double* r = re + b;
    double* i = im + b;
    for (std::size_t j = 0; j < q; j += 4, r += 4, i += 4) {
      quad w1, w2, w3;
      stage_twiddles<derived>(w, j, w1, w2, w3);
      quad a0 = load(r, i);
      quad a1 = load(r + q, i + q);
      quad a2 = load(r + 2 * q, i + 2 * q);
      quad a3 = load(r + 3 * q, i + 3 * q);
      forward_butterfly(a0, a1, a2, a3);
      store(r, i, a0);
      store(r + q, i + q, mul(a1, w1));
      store(r + 2 * q, i + 2 * q, mul(a2, w2));
      store(r + 3 * q, i + 3 * q, mul(a3, w3));
    }
  }
}

template <bool derived>
SPLIT_INLINE void inverse_stage(double* re, double* im, std::size_t count, int block,
                                const double* w) {
  const std::size_t q = static_cast<std::size_t>(block) / 4;
  for (std::size_t b = 0; b < count; b += static_cast<std::size_t>(block)) {
    double* r = re + b;
    double* i = im + b;
    for (std::size_t j = 0; j < q; j += 4, r += 4, i += 4) {
      quad w1, w2, w3;
      stage_twiddles<derived>(w, j, w1, w2, w3);
      quad a0 = load(r, i);
      quad a1 = mul_conj(load(r + q, i + q), w1);
      quad a2 = mul_conj(load(r + 2 * q, i + 2 * q), w2);
      quad a3 = mul_conj(load(r + 3 * q, i + 3 * q), w3);
      inverse_butterfly(a0, a1, a2, a3);
      store(r, i, a0);
      store(r + q, i + q, a1);
      store(r + 2 * q, i + 2 * q, a2);
      store(r + 3 * q, i + 3 * q, a3);
    }
  }
}

// The last stages, 16 points at a time. With an even number of radix-2 levels: a radix-4 stage
// on the block of 16 (twiddles w16 in lanes j = 0..3), then on the four blocks of 4. With an odd
// number: a radix-2 stage on each block of 8 (twiddles w8 in lanes j), then on blocks of 4.
SPLIT_INLINE void forward_tail(double* re, double* im, std::size_t count, bool odd,
                               const double* w) {
  const quad w1 = load(w, w + 4);
  const quad w2 = load(w + 8, w + 12);
  const quad w3 = load(w + 16, w + 20);
  for (std::size_t g = 0; g < count; g += 16) {
    double* r = re + g;
    double* i = im + g;
    quad v0 = load(r, i);
    quad v1 = load(r + 4, i + 4);
    quad v2 = load(r + 8, i + 8);
    quad v3 = load(r + 12, i + 12);
    if (odd) {
      const quad s0 = add(v0, v1);
      const quad s1 = mul(sub(v0, v1), w1);
      const quad s2 = add(v2, v3);
      const quad s3 = mul(sub(v2, v3), w1);
      v0 = s0;
      v1 = s1;
      v2 = s2;
      v3 = s3;
    } else {
      forward_butterfly(v0, v1, v2, v3);
      v1 = mul(v1, w1);
      v2 = mul(v2, w2);
      v3 = mul(v3, w3);
    }
    transpose(v0, v1, v2, v3);
    forward_butterfly(v0, v1, v2, v3);
    store(r, i, v0);
    store(r + 4, i + 4, v1);
    store(r + 8, i + 8, v2);
    store(r + 12, i + 12, v3);
  }
}

SPLIT_INLINE void inverse_tail(double* re, double* im, std::size_t count, bool odd,
                               const double* w) {
  const quad w1 = load(w, w + 4);
  const quad w2 = load(w + 8, w + 12);
  const quad w3 = load(w + 16, w + 20);
  for (std::size_t g = 0; g < count; g += 16) {
    double* r = re + g;
    double* i = im + g;
    quad v0 = load(r, i);
    quad v1 = load(r + 4, i + 4);
    quad v2 = load(r + 8, i + 8);
    quad v3 = load(r + 12, i + 12);
    inverse_butterfly(v0, v1, v2, v3);
    transpose(v0, v1, v2, v3);
    if (odd) {
      const quad u1 = mul_conj(v1, w1);
      const quad u3 = mul_conj(v3, w1);
      v1 = sub(v0, u1);
      v0 = add(v0, u1);
      v3 = sub(v2, u3);
      v2 = add(v2, u3);
    } else {
      v1 = mul_conj(v1, w1);
      v2 = mul_conj(v2, w2);
      v3 = mul_conj(v3, w3);
      inverse_butterfly(v0, v1, v2, v3);
    }
    store(r, i, v0);
    store(r + 4, i + 4, v1);
    store(r + 8, i + 8, v2);
    store(r + 12, i + 12, v3);
  }
}

bool odd_levels(const split_plan& plan) { return std::countr_zero(unsigned(plan.size)) % 2 != 0; }

const double* tail_twiddles(const split_plan& plan) {
  return plan.twiddles.data() + plan.stage_twiddles.back();
}

SPLIT_INLINE void forward_top_body(const split_plan& plan, double* re, double* im) {
  const std::size_t count = static_cast<std::size_t>(plan.size);
  for (std::size_t s = 0; s < plan.stage_blocks.size() && plan.stage_blocks[s] > plan.chunk; ++s)
    forward_stage<true>(re, im, count, plan.stage_blocks[s],
                        plan.twiddles.data() + plan.stage_twiddles[s]);
}

SPLIT_INLINE void forward_chunk_body(const split_plan& plan, double* re, double* im) {
  const std::size_t count = static_cast<std::size_t>(plan.chunk);
  for (std::size_t s = 0; s < plan.stage_blocks.size(); ++s)
    if (plan.stage_blocks[s] <= plan.chunk)
      forward_stage<false>(re, im, count, plan.stage_blocks[s],
                           plan.twiddles.data() + plan.stage_twiddles[s]);
  forward_tail(re, im, count, odd_levels(plan), tail_twiddles(plan));
}

SPLIT_INLINE void inverse_chunk_body(const split_plan& plan, double* re, double* im) {
  const std::size_t count = static_cast<std::size_t>(plan.chunk);
  inverse_tail(re, im, count, odd_levels(plan), tail_twiddles(plan));
  for (std::size_t s = plan.stage_blocks.size(); s-- > 0;)
    if (plan.stage_blocks[s] <= plan.chunk)
      inverse_stage<false>(re, im, count, plan.stage_blocks[s],
                           plan.twiddles.data() + plan.stage_twiddles[s]);
}

SPLIT_INLINE void inverse_top_body(const split_plan& plan, double* re, double* im) {
  const std::size_t count = static_cast<std::size_t>(plan.size);
  for (std::size_t s = plan.stage_blocks.size(); s-- > 0;)
    if (plan.stage_blocks[s] > plan.chunk)
      inverse_stage<true>(re, im, count, plan.stage_blocks[s],
                          plan.twiddles.data() + plan.stage_twiddles[s]);
}

SPLIT_INLINE void multiply_body(double* z_re, double* z_im, const double* h_re, const double* h_im,
                                int count) {
  for (int k = 0; k < count; k += 4)
    store(z_re + k, z_im + k, mul(load(z_re + k, z_im + k), load(h_re + k, h_im + k)));
}

SPLIT_INLINE void multiply_add_body(double* y_re, double* y_im, const double* z_re,
                                    const double* z_im, const double* h_re, const double* h_im,
                                    int count, bool first) {
  if (first) {
    for (int k = 0; k < count; k += 4)
      store(y_re + k, y_im + k, mul(load(z_re + k, z_im + k), load(h_re + k, h_im + k)));
    return;
  }
  for (int k = 0; k < count; k += 4)
    store(y_re + k, y_im + k,
          add(load(y_re + k, y_im + k), mul(load(z_re + k, z_im + k), load(h_re + k, h_im + k))));
}

SPECTRAL_KERNEL_FORMS(forward_top, (const split_plan& plan, double* re, double* im), (plan, re, im))
SPECTRAL_KERNEL_FORMS(forward_chunk, (const split_plan& plan, double* re, double* im),
                      (plan, re, im))
SPECTRAL_KERNEL_FORMS(inverse_chunk, (const split_plan& plan, double* re, double* im),
                      (plan, re, im))
SPECTRAL_KERNEL_FORMS(inverse_top, (const split_plan& plan, double* re, double* im), (plan, re, im))
SPECTRAL_KERNEL_FORMS(multiply,
                      (double* z_re, double* z_im, const double* h_re, const double* h_im,
                       int count),
                      (z_re, z_im, h_re, h_im, count))
SPECTRAL_KERNEL_FORMS(multiply_add,
                      (double* y_re, double* y_im, const double* z_re, const double* z_im,
                       const double* h_re, const double* h_im, int count, bool first),
                      (y_re, y_im, z_re, z_im, h_re, h_im, count, first))

struct twiddle {
  double re;
  double im;
};

// exp(-2*pi*i * m / n) for 0 <= m < n, n a multiple of 4. The angle is brought down to at most
// pi/4 by exact steps on the integers (whole quarter turns, and the reflection about pi/4), so
// that the argument of cos and sin is small and so is its own rounding error: each part is then
// within about 3 units in the last place of the exact value.
twiddle unit_root(int m, int n) {
  const int quarter = n / 4;
  const int turns = m / quarter;
  const int r = m % quarter;
  double c;  // cos and sin of the angle left after the quarter turns, 2*pi*r/n < pi/2
  double s;
  if (2 * r <= quarter) {
    const double angle = 2.0 * std::numbers::pi * r / n;
    c = std::cos(angle);
    s = std::sin(angle);
  } else {
    const double angle = 2.0 * std::numbers::pi * (quarter - r) / n;
    c = std::sin(angle);
    s = std::cos(angle);
  }
  switch (turns) {
    case 0:
      return {c, -s};
    case 1:
      return {-s, -c};
    case 2:
      return {-c, s};
    default:
      return {s, c};
  }
}

// w^(k*j) for k = 1 .. powers and j = 0 .. block/4 - 1, w = exp(-2*pi*i / block), in the order
// the kernels read them: groups of 4 j, each the real parts then the imaginary parts of w^j,
// then of w^2j and w^3j when there are three powers.
void append_stage_twiddles(aligned_doubles& twiddles, int block, int powers) {
  const int q = block / 4;
  const std::size_t base = twiddles.size();
  const std::size_t group_size = 8 * static_cast<std::size_t>(powers);
  twiddles.resize(base + 2 * static_cast<std::size_t>(powers * q));
  for (int j = 0; j < q; ++j)
    for (int k = 1; k <= powers; ++k) {
      const twiddle w = unit_root(k * j, block);
      double* group = twiddles.data() + base + group_size * static_cast<std::size_t>(j / 4);
      group[8 * (k - 1) + j % 4] = w.re;
      group[8 * (k - 1) + 4 + j % 4] = w.im;
    }
}

int chunk_of(int size, int max_chunk) {
  int chunk = size;
  while (chunk > max_chunk && chunk / 4 >= 16) chunk /= 4;
  return chunk;
}

// Calls stage(block, powers) for each radix-4 stage above the tail, largest block first, with
// the number of powers of w^j its table holds. The stages above the chunks walk the whole array
// once each: their tables hold w^j alone, a third of the memory to read beside the data, and
// the powers are formed as they run.
template <class Stage>
void for_each_stage_table(int size, int chunk, Stage&& stage) {
  const bool odd = std::countr_zero(unsigned(size)) % 2 != 0;
  const int smallest_stage = odd ? 32 : 64;
  for (int block = size; block >= smallest_stage; block /= 4) stage(block, block > chunk ? 1 : 3);
}

// The tail's table: three powers for the block of 16.
constexpr int tail_block = 16;
constexpr int tail_powers = 3;

std::size_t stage_table_doubles(int block, int powers) {
  return 2 * static_cast<std::size_t>(powers) * static_cast<std::size_t>(block / 4);
}

}  // namespace

std::size_t split_twiddle_count(int size, int max_chunk) {
  std::size_t count = stage_table_doubles(tail_block, tail_powers);
  for_each_stage_table(size, chunk_of(size, max_chunk),
                       [&](int block, int powers) { count += stage_table_doubles(block, powers); });
  return count;
}

split_plan make_split_plan(int size, int max_chunk) {
  split_plan plan;
  plan.size = size;
  plan.avx2 = runs_avx2();
  const bool odd = std::countr_zero(unsigned(size)) % 2 != 0;
  plan.chunk = chunk_of(size, max_chunk);
  plan.twiddles.reserve(split_twiddle_count(size, max_chunk));
  for_each_stage_table(size, plan.chunk, [&](int block, int powers) {
    plan.stage_blocks.push_back(block);
    plan.stage_twiddles.push_back(plan.twiddles.size());
    append_stage_twiddles(plan.twiddles, block, powers);
  });
  // The tail's twiddles: those of the block of 16, or of the block of 8 (w8^j in the first
  // place, the rest unused).
  plan.stage_twiddles.push_back(plan.twiddles.size());
  append_stage_twiddles(plan.twiddles, tail_block, tail_powers);
  if (odd) {
    double* w = plan.twiddles.data() + plan.stage_twiddles.back();
    for (int j = 0; j < 4; ++j) {
      const twiddle w8 = unit_root(j, 8);
      w[j] = w8.re;
      w[4 + j] = w8.im;
    }
  }
  return plan;
}

void forward_top(const split_plan& plan, double* re, double* im) {
  SPECTRAL_KERNEL_CALL(plan.avx2, forward_top, (plan, re, im));
}
void forward_chunk(const split_plan& plan, double* re, double* im) {
  SPECTRAL_KERNEL_CALL(plan.avx2, forward_chunk, (plan, re, im));
}
void inverse_chunk(const split_plan& plan, double* re, double* im) {
  SPECTRAL_KERNEL_CALL(plan.avx2, inverse_chunk, (plan, re, im));
}
void inverse_top(const split_plan& plan, double* re, double* im) {
  SPECTRAL_KERNEL_CALL(plan.avx2, inverse_top, (plan, re, im));
}

void forward(const split_plan& plan, double* re, double* im) {
  forward_top(plan, re, im);
  for (int c = 0; c < plan.size; c += plan.chunk) forward_chunk(plan, re + c, im + c);
}

void inverse(const split_plan& plan, double* re, double* im) {
  for (int c = 0; c < plan.size; c += plan.chunk) inverse_chunk(plan, re + c, im + c);
  inverse_top(plan, re, im);
}

void multiply(const split_plan& plan, double* z_re, double* z_im, const double* h_re,
              const double* h_im, int count) {
  SPECTRAL_KERNEL_CALL(plan.avx2, multiply, (z_re, z_im, h_re, h_im, count));
}

void multiply_add(const split_plan& plan, double* y_re, double* y_im, const double* z_re,
                  const double* z_im, const double* h_re, const double* h_im, int count,
                  bool first) {
  SPECTRAL_KERNEL_CALL(plan.avx2, multiply_add, (y_re, y_im, z_re, z_im, h_re, h_im, count, first));
}

}  // namespace spectral::detail
