// spectral: complex values, radix-2 transforms and convolution through the transform, a block
// convolution for any length, and a fast arithmetic with a stated bound. This header includes
// every part; a caller that needs one includes only its header:
//   spectral/basics.h      complex_value and its operations, next_pow2, the largest size
//   spectral/threads.h     thread_team, and thread_use: how many threads a routine may use
//   spectral/radix2.h      fft_plan, fft, ifft, fft_two_real, fft_convolve, fft_real_halves
//   spectral/plan_image.h  a plan's image, to keep it in a file
//   spectral/blocks.h      the block convolution, fft_convolve_in_place and fft_convolve_samples
//   spectral/fast.h        the fast arithmetic, fast_convolver and fast_real_transform
//   spectral/memory.h      huge pages for large arrays (also the target spectral::memory alone)
//
// Conventions, once for the whole library:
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
//   on one machine. The library must be built without fused multiply-add contraction. (The block
//   convolution and the fast arithmetic state their own rounding and bound beside them.)
// - A routine that takes a thread_use gives the same bits whatever threads it is given.
// - On a processor with AVX2 and FMA a plan runs the kernels' AVX2 forms, chosen when it is
//   made; the environment variable SPECTRAL_PORTABLE=1 forces the portable forms. Both give the
//   same bits.
// - Nothing is kept between calls, and no thread outlives the call that started it but for the
//   moment it takes to notice that its work is over. Memory is taken through std::vector, so
//   running out of it throws std::bad_alloc; besides the refusals above, no other exception is
//   thrown.
#ifndef SPECTRAL_SPECTRAL_H
#define SPECTRAL_SPECTRAL_H

#include "spectral/basics.h"
#include "spectral/blocks.h"
#include "spectral/fast.h"
#include "spectral/memory.h"
#include "spectral/plan_image.h"
#include "spectral/radix2.h"
#include "spectral/threads.h"

#endif
