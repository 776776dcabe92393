#include <bit>
#include <utility>

#include "common/preconditions.h"
#include "radix2/bit_reversal.h"
#include "spectral/radix2.h"

namespace spectral {

namespace {

// The number of bits that index a sequence of size elements: the smallest w with 2^w >= size,
// never more than the 30 bits of the largest transform.
int index_bits(int size) {
  int w = 0;
  while (w < 30 && (1 << w) < size) ++w;
  return w;
}

}  // namespace

int next_pow2(int n) {
  if (n <= 0) return 1;
  if (n > max_transform_size) return 0;
  return static_cast<int>(std::bit_ceil(static_cast<unsigned>(n)));
}

int bit_reverse(int index, int size) {
  return static_cast<int>(detail::reverse_low_bits(static_cast<unsigned>(index), index_bits(size)));
}

void bit_reverse_permute(complex_value* values, int size) {
  detail::require_transform_size("bit_reverse_permute", size);
  detail::for_each_reversal_pair(std::countr_zero(static_cast<unsigned>(size)),
                                 [values](unsigned i, unsigned j) {
                                   if (i != j) std::swap(values[i], values[j]);
                                 });
}

}  // namespace spectral
