// Separating the spectra of two real sequences sent through one complex transform.
#ifndef SPECTRAL_TWO_REAL_H
#define SPECTRAL_TWO_REAL_H

#include "spectral/radix2.h"

namespace spectral::detail {

struct spectrum_pair {
  complex_value first;   // the spectrum of the sequence in the real part
  complex_value second;  // the spectrum of the sequence in the imaginary part
};

// With z = a + i*b, Z[k] = A[k] + i*B[k] and conj(Z[n - k]) = A[k] - i*B[k] for real a and b;
// partner is Z[n - k] (Z[0] for k = 0). The factor -i/2 is the first operand of its product.
constexpr spectrum_pair separate_spectra(complex_value zk, complex_value partner) {
  const complex_value p = complex_conj(partner);
  constexpr complex_value minus_half_i{0.0, -0.5};
  return {complex_scale(complex_add(zk, p), 0.5), complex_mul(minus_half_i, complex_sub(zk, p))};
}

}  // namespace spectral::detail

#endif
