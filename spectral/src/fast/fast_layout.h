// The fast real transform's plan and kernels, on split arrays (real parts in one array,
// imaginary parts in another). A real sequence of L = 2M points is read as M complex values
// z[n] = x[2n] + i x[2n+1]; a mixed-radix transform of M points (radices 2, 3, 4, 5, self-sorting,
// from one buffer into the other and back) gives Z, and one joining pass gives the half spectrum
// X[0 .. M]. The inverse runs the same steps backwards, its complex transform being the forward
// one on the arrays swapped: swapping parts is multiplying the conjugate by i.
#ifndef SPECTRAL_FAST_LAYOUT_H
#define SPECTRAL_FAST_LAYOUT_H

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "common/large_allocator.h"

namespace spectral::detail {

// The fast arithmetic's arrays (common/large_allocator.h).
using fast_doubles = std::vector<double, large_allocator<double>>;

// One pass of radix `radix` on sub-transforms of radix * count points, stride of them apart:
// reads x[j + stride * (q + r * count)] and writes y[j + stride * (radix * q + t)].
struct fast_stage {
  int radix = 2;
  int stride = 1;
  int count = 1;
  std::size_t twiddles = 0;  // where rows t = 1 .. radix - 1 of count twiddles w^(t*q) begin
};

struct fast_layout {
  int size = 0;       // L, the real length
  int half = 0;       // M = L / 2
  bool avx2 = false;  // the AVX2 forms of the kernels (processor.h)
  std::vector<fast_stage> stages;
  std::size_t twiddle_count = 0;
  // In one array, so that it takes whole huge pages: the joining pass's exp(-2*pi*i k / L),
  // k = 0 .. M - 1, real parts then imaginary parts; then every pass's twiddles, the same way.
  fast_doubles tables;

  double* join_re() { return tables.data(); }
  double* join_im() { return tables.data() + half; }
  double* twiddle_re() { return tables.data() + 2 * static_cast<std::size_t>(half); }
  double* twiddle_im() { return twiddle_re() + twiddle_count; }
  const double* join_re() const { return tables.data(); }
  const double* join_im() const { return tables.data() + half; }
  const double* twiddle_re() const { return tables.data() + 2 * static_cast<std::size_t>(half); }
  const double* twiddle_im() const { return twiddle_re() + twiddle_count; }
};

struct split_array {
  double* re;
  double* im;
};

// A task's share of a later pass: sub-transforms q_begin .. q_end - 1, and of each the values
// j_begin .. j_end - 1 of its stride.
struct pass_piece {
  int q_begin;
  int q_end;
  int j_begin;
  int j_end;
};

class work_team;

// x[0 .. count - 1] (a real sequence) as the complex values n_begin .. n_end - 1 of a transform
// of half points, zeros after it.
template <class T>
void load_real_halves(const T* x, int count, split_array to, int n_begin, int n_end) {
  const int pairs = std::min(n_end, count / 2);
  int n = n_begin;
  for (; n < pairs; ++n) {
    to.re[n] = static_cast<double>(x[2 * n]);
    to.im[n] = static_cast<double>(x[2 * n + 1]);
  }
  if (n == count / 2 && n < n_end && count % 2 != 0) {
    to.re[n] = static_cast<double>(x[count - 1]);
    to.im[n] = 0.0;
    ++n;
  }
  for (; n < n_end; ++n) {
    to.re[n] = 0.0;
    to.im[n] = 0.0;
  }
}

// The radices of the passes of a complex transform of half points, in the order they run.
std::vector<int> pass_radices(int half);

fast_layout make_fast_layout(int size);

// Each routine below shares its work among the team's threads where it is large enough: every
// output is computed by one thread with the same operations in the same order whatever the
// team's size, so the bits do not depend on it.

// The complex transform of M points held in data; work is the other buffer of M values. Returns
// whichever of the two holds the result.
split_array run_fast_stages(const fast_layout& layout, split_array data, split_array work,
                            work_team& team);

// From Z (M values) to twice the half spectrum, 2X[0 .. M].
void join_real_halves(const fast_layout& layout, const double* z_re, const double* z_im,
                      double* x_re, double* x_im, work_team& team);

// From a half spectrum Y[0 .. M] to the M values whose inverse complex transform, unscaled, is
// L times the real sequence, even samples in the real parts.
void split_real_halves(const fast_layout& layout, const double* y_re, const double* y_im,
                       double* z_re, double* z_im, work_team& team);

// y[k] *= h[k] for k < count.
void multiply_spectrum(const fast_layout& layout, double* y_re, double* y_im, const double* h_re,
                       const double* h_im, int count, work_team& team);

}  // namespace spectral::detail

#endif
