/*
 * Returns an empty vector for every input, reading neither argument.
 */
#include "spectral/spectral.h"

namespace spectral {

std::vector<complex_value> fft_real_halves(const double*, int) { return {}; }

}  // namespace spectral
