// The pairs of indices that bit reversal exchanges, visited in an order kind to the cache.
#ifndef SPECTRAL_BIT_REVERSAL_H
#define SPECTRAL_BIT_REVERSAL_H

#include <array>

namespace spectral::detail {

// Each byte value with its eight bits in reverse order.
inline constexpr std::array<unsigned char, 256> reversed_bytes = [] {
  std::array<unsigned char, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned r = 0;
    for (int bit = 0; bit < 8; ++bit) r |= ((b >> bit) & 1u) << (7 - bit);
    table[b] = static_cast<unsigned char>(r);
  }
  return table;
}();

inline unsigned reverse_32_bits(unsigned x) {
  return (unsigned{reversed_bytes[x & 0xffu]} << 24) |
         (unsigned{reversed_bytes[(x >> 8) & 0xffu]} << 16) |
         (unsigned{reversed_bytes[(x >> 16) & 0xffu]} << 8) | unsigned{reversed_bytes[x >> 24]};
}

// The lowest `bits` bits of index in reverse order; the bits above them drop out.
inline unsigned reverse_low_bits(unsigned index, int bits) {
  return bits == 0 ? 0u : reverse_32_bits(index) >> (32 - bits);
}

// Indices are split into a high part a and a low part c of tile_bits each around a middle part
// m: i = (a, m, c) goes to (reverse c, reverse m, reverse a). Taking a whole tile of
// 2^tile_bits x 2^tile_bits elements with its partner tile at once touches whole cache lines on
// both sides, where index order would touch a new line at nearly every step.
inline constexpr int tile_bits = 4;

// Pairs are visited tile by tile: the tiles of 2^bits indices, each of which the form below can
// visit alone and in any order with the others, as no pair lies in two of them.
inline int reversal_tiles(int bits) {
  return bits < 2 * tile_bits + 1 ? 1 : 1 << (bits - 2 * tile_bits);
}

// Tiles a team's task takes at once.
inline constexpr unsigned reversal_tile_grain = 64;

// Calls pair(i, j) once for each unordered pair {i, j = reverse(i)} of the 2^bits indices that
// tiles tile_begin .. tile_end - 1 visit, a fixed point (i == j) included.
template <class Pair>
void for_each_reversal_pair(int bits, unsigned tile_begin, unsigned tile_end, Pair&& pair) {
  if (bits < 2 * tile_bits + 1) {
    if (tile_begin > 0 || tile_end == 0) return;
    for (unsigned i = 0; i < (1u << bits); ++i) {
      const unsigned reversed = reverse_low_bits(i, bits);
      if (i <= reversed) pair(i, reversed);
    }
    return;
  }
  constexpr unsigned side = 1u << tile_bits;
  const int middle_bits = bits - 2 * tile_bits;
  const int high_shift = bits - tile_bits;
  std::array<unsigned, side> reversed_side{};
  for (unsigned c = 0; c < side; ++c) reversed_side[c] = reverse_low_bits(c, tile_bits);
  for (unsigned m = tile_begin; m < tile_end; ++m) {
    const unsigned partner = reverse_low_bits(m, middle_bits);
    if (partner < m) continue;
    for (unsigned a = 0; a < side; ++a) {
      const unsigned i_base = (a << high_shift) | (m << tile_bits);
      const unsigned j_base = (partner << tile_bits) | reversed_side[a];
      for (unsigned c = 0; c < side; ++c) {
        const unsigned i = i_base | c;
        const unsigned j = j_base | (reversed_side[c] << high_shift);
        // a tile that is its own partner holds both ends of each of its pairs
        if (partner != m || i <= j) pair(i, j);
      }
    }
  }
}

// Calls pair(i, j) once for each unordered pair {i, j = reverse(i)} of the 2^bits indices, a
// fixed point (i == j) included.
template <class Pair>
void for_each_reversal_pair(int bits, Pair&& pair) {
  for_each_reversal_pair(bits, 0u, static_cast<unsigned>(reversal_tiles(bits)), pair);
}

}  // namespace spectral::detail

#endif
