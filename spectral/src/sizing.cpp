#include <bit>

#include "spectral/spectral.h"

namespace spectral {

int next_pow2(int n) {
  if (n <= 0) return 1;
  if (n > max_transform_size) return 0;
  return static_cast<int>(std::bit_ceil(static_cast<unsigned>(n)));
}

namespace {

// The number of bits that index a sequence of size elements: the smallest w with 2^w >= size,
// never more than the 30 bits of the largest transform.
int index_bits(int size) {
  int w = 0;
  while (w < 30 && (1 << w) < size) ++w;
  return w;
}

}  // namespace

int bit_reverse(int index, int size) {
  const int w = index_bits(size);
  unsigned rest = static_cast<unsigned>(index);
  unsigned result = 0;
  for (int bit = 0; bit < w; ++bit) {
    result = (result << 1) | (rest & 1u);
    rest >>= 1;
  }
  return static_cast<int>(result);
}

void bit_reverse_permute(complex_value* values, int size) {
  if (size <= 0 || size > max_transform_size || !std::has_single_bit(static_cast<unsigned>(size)))
    return;
  const unsigned n = static_cast<unsigned>(size);
  // reversed counts i in reversed bit order, so it stays bit_reverse(i, size) as i counts up
  unsigned reversed = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (i < reversed) {
      const complex_value t = values[i];
      values[i] = values[reversed];
      values[reversed] = t;
    }
    unsigned bit = n >> 1;
    while (bit != 0 && (reversed & bit) != 0) {
      reversed ^= bit;
      bit >>= 1;
    }
    reversed |= bit;
  }
}

}  // namespace spectral
