// The transform and convolution computed the plain way, step by step, exactly as defined: one
// cosine and sine per butterfly, flag arrays, a digit array per reversed index, log10 for the
// stage count. Slow on purpose; the library must match it to the bit.
#ifndef SPECTRAL_REFERENCE_H
#define SPECTRAL_REFERENCE_H

#include <vector>

#include "spectral/basics.h"

namespace reference {

using spectral::complex_value;

int next_pow2(int n);
int bit_reverse(int index, int size);
void bit_reverse_permute(complex_value* values, int size);
std::vector<complex_value> fft(const complex_value* values, int count);
complex_value* ifft(complex_value* values, int count);
std::vector<complex_value> fft_two_real(const double* a, const double* b, int count,
                                        complex_value* b_spectrum);
std::vector<double> fft_convolve(const double* x, int x_count, const double* h, int h_count);

}  // namespace reference

#endif
