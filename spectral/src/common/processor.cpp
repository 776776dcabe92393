/*
 * Chooses between the AVX2 and portable kernels from the environment and the processor's features.
 */
#include "common/processor.h"

#include <cstdlib>
#include <cstring>

namespace spectral::detail {

namespace {

bool portable_forced() {
  const char* value = std::getenv("SPECTRAL_PORTABLE");
  // Just an empty value or exactly "0" declines; "00" or "false" forces.
  return value != nullptr && std::strcmp(value, "") != 0 && std::strcmp(value, "0") != 0;
}

}  // namespace

bool runs_avx2() {
#if defined(__x86_64__) && defined(__GNUC__)
  return !portable_forced() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

}  // namespace spectral::detail
