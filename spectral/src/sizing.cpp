#include <array>
#include <bit>
#include <utility>

#include "spectral/spectral.h"

namespace spectral {

namespace {

// The number of bits that index a sequence of size elements: the smallest w with 2^w >= size,
// never more than the 30 bits of the largest transform.
int index_bits(int size) {
  int w = 0;
  while (w < 30 && (1 << w) < size) ++w;
  return w;
}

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

// The lowest `bits` bits of index in reverse order; the bits above them drop out.
unsigned reverse_low_bits(unsigned index, int bits) {
  return bits == 0 ? 0u : reverse_32_bits(index) >> (32 - bits);
}

// Indices are split into a high part a and a low part c of tile_bits each around a middle part
// m: i = (a, m, c) goes to (reverse c, reverse m, reverse a). Swapping a whole tile of
// 2^tile_bits x 2^tile_bits elements with its partner tile at once touches whole cache lines on
// both sides, where the swaps in index order would touch a new line at nearly every step.
constexpr int tile_bits = 4;

void permute_by_tiles(complex_value* values, int bits) {
  constexpr unsigned side = 1u << tile_bits;
  const int middle_bits = bits - 2 * tile_bits;
  const int high_shift = bits - tile_bits;
  std::array<unsigned, side> reversed_side{};
  for (unsigned c = 0; c < side; ++c) reversed_side[c] = reverse_low_bits(c, tile_bits);
  for (unsigned m = 0; m < (1u << middle_bits); ++m) {
    const unsigned partner = reverse_low_bits(m, middle_bits);
    if (partner < m) continue;
    for (unsigned a = 0; a < side; ++a) {
      const unsigned i_base = (a << high_shift) | (m << tile_bits);
      const unsigned j_base = (partner << tile_bits) | reversed_side[a];
      for (unsigned c = 0; c < side; ++c) {
        const unsigned i = i_base | c;
        const unsigned j = j_base | (reversed_side[c] << high_shift);
        // a tile that is its own partner holds both ends of each of its pairs
        if (partner != m || i < j) std::swap(values[i], values[j]);
      }
    }
  }
}

}  // namespace

int next_pow2(int n) {
  if (n <= 0) return 1;
  if (n > max_transform_size) return 0;
  return static_cast<int>(std::bit_ceil(static_cast<unsigned>(n)));
}

int bit_reverse(int index, int size) {
  return static_cast<int>(reverse_low_bits(static_cast<unsigned>(index), index_bits(size)));
}

void bit_reverse_permute(complex_value* values, int size) {
  if (size <= 1 || size > max_transform_size || !std::has_single_bit(static_cast<unsigned>(size)))
    return;
  const int bits = std::countr_zero(static_cast<unsigned>(size));
  if (bits >= 2 * tile_bits + 1) {
    permute_by_tiles(values, bits);
    return;
  }
  for (unsigned i = 0; i < static_cast<unsigned>(size); ++i) {
    const unsigned reversed = reverse_low_bits(i, bits);
    if (i < reversed) std::swap(values[i], values[reversed]);
  }
}

}  // namespace spectral
