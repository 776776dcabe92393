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

// A kernel's two forms from one body, name_body(args), inlined into each: name_portable, and on
// x86-64 name_avx2 compiled for AVX2. SPECTRAL_KERNEL_CALL runs the one the plan chose.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SPECTRAL_KERNEL_FORMS(name, params, args)   \
  void name##_portable params { name##_body args; } \
  __attribute__((target("avx2"))) void name##_avx2 params { name##_body args; }
#define SPECTRAL_KERNEL_CALL(avx2, name, args) ((avx2) ? name##_avx2 args : name##_portable args)
#else
#define SPECTRAL_KERNEL_FORMS(name, params, args) \
  void name##_portable params { name##_body args; }
#define SPECTRAL_KERNEL_CALL(avx2, name, args) name##_portable args
#endif

#endif
