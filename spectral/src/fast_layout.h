// The fast real transform's plan and kernels, on split arrays (real parts in one array,
// imaginary parts in another). A real sequence of L = 2M points is read as M complex values
// z[n] = x[2n] + i x[2n+1]; a mixed-radix transform of M points (radices 2, 3, 4, 5, self-sorting,
// from one buffer into the other and back) gives Z, and one joining pass gives the half spectrum
// X[0 .. M]. The inverse runs the same steps backwards, its complex transform being the forward
// one on the arrays swapped: swapping parts is multiplying the conjugate by i.
#ifndef SPECTRAL_FAST_LAYOUT_H
#define SPECTRAL_FAST_LAYOUT_H

#include <cstddef>
#include <vector>

#include "split_fft.h"

namespace spectral::detail {

// One pass of radix `radix` on sub-transforms of radix * count points, stride of them apart:
// reads x[j + stride * (q + r * count)] and writes y[j + stride * (radix * q + t)].
struct fast_stage {
  int radix = 2;
  int stride = 1;
  int count = 1;
  std::size_t twiddles = 0;  // where rows t = 1 .. radix - 1 of count twiddles w^(t*q) begin
};

struct fast_layout {
  int size = 0;  // L, the real length
  int half = 0;  // M = L / 2
  bool wide = false;
  std::vector<fast_stage> stages;
  aligned_doubles twiddle_re;
  aligned_doubles twiddle_im;
  aligned_doubles join_re;  // exp(-2*pi*i k / L), k = 0 .. M - 1
  aligned_doubles join_im;
};

struct split_array {
  double* re;
  double* im;
};

// The radices of the passes of a complex transform of half points, in the order they run.
std::vector<int> pass_radices(int half);

fast_layout make_fast_layout(int size);

// The complex transform of M points held in data; work is the other buffer of M values. Returns
// whichever of the two holds the result.
split_array run_fast_stages(const fast_layout& layout, split_array data, split_array work);

// From Z (M values) to twice the half spectrum, 2X[0 .. M].
void join_real_halves(const fast_layout& layout, const double* z_re, const double* z_im,
                      double* x_re, double* x_im);

// From a half spectrum Y[0 .. M] to the M values whose inverse complex transform, unscaled, is
// L times the real sequence, even samples in the real parts.
void split_real_halves(const fast_layout& layout, const double* y_re, const double* y_im,
                       double* z_re, double* z_im);

// y[k] *= h[k] for k < count.
void multiply_spectrum(const fast_layout& layout, double* y_re, double* y_im, const double* h_re,
                       const double* h_im, int count);

}  // namespace spectral::detail

#endif
