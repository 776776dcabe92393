// The one choice of code by processor: every kernel comes in a portable form and, on x86-64, an
// AVX2 form compiled from the same body (the AVX2 form of the twiddles with FMA, only for the
// exact error of a product); both give the same bits. Each plan takes the choice when it is made
// and keeps it, so a transform never asks again.
#ifndef SPECTRAL_PROCESSOR_H
#define SPECTRAL_PROCESSOR_H

namespace spectral::detail {

// Whether a plan made now runs the AVX2 forms: where the processor has AVX2 and FMA, unless the
// environment variable SPECTRAL_PORTABLE is set to anything but "" or "0", which forces the
// portable forms (so that they are tested on any machine).
bool runs_avx2();

}  // namespace spectral::detail

#endif
