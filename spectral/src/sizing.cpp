#include <array>
#include <bit>
#include <utility>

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

namespace {

// Each byte value with its eight bits in reverse order.
constexpr std::array<unsigned char, 256> reversed_bytes = [] {
  std::array<unsigned char, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned r = 0;
    for (int bit = 0; bit < 8; ++bit) r |= ((b >> bit) & 1u) << (7 - bit);
    table[b] = static_cast<unsigned char>(r);
  }
  return table;
}();

unsigned reverse_32_bits(unsigned x) {
  return (unsigned{reversed_bytes[x & 0xffu]} << 24) |
         (unsigned{reversed_bytes[(x >> 8) & 0xffu]} << 16) |
         (unsigned{reversed_bytes[(x >> 16) & 0xffu]} << 8) | unsigned{reversed_bytes[x >> 24]};
}

}  // namespace

void bit_reverse_permute(complex_value* values, int size) {
  if (size <= 1 || size > max_transform_size || !std::has_single_bit(static_cast<unsigned>(size)))
    return;
  const int shift = 32 - std::countr_zero(static_cast<unsigned>(size));
  for (unsigned i = 0; i < static_cast<unsigned>(size); ++i) {
    const unsigned reversed = reverse_32_bits(i) >> shift;
    if (i < reversed) std::swap(values[i], values[reversed]);
  }
}

}  // namespace spectral
