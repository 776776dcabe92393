#include "core/seeded_draws.h"

#include <algorithm>
#include <cmath>

namespace tivorna {

namespace {

constexpr std::uint64_t fnv_offset_basis = 0xcbf29ce484222325u;
constexpr std::uint64_t fnv_prime = 0x100000001b3u;

std::uint64_t fnv1a_byte(std::uint64_t hash, unsigned char byte) {
  return (hash ^ byte) * fnv_prime;
}

}  // namespace

std::uint64_t draws_state(std::uint64_t seed, std::string_view output_path) {
  std::uint64_t hash = fnv_offset_basis;
  for (int byte = 0; byte < 8; ++byte)
    hash = fnv1a_byte(hash, static_cast<unsigned char>(seed >> (8 * byte)));
  for (const char c : output_path) hash = fnv1a_byte(hash, static_cast<unsigned char>(c));
  return hash;
}

std::uint64_t seeded_draws::next() {
  state_ += 0x9e3779b97f4a7c15u;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

double seeded_draws::uniform(double low, double high) {
  const double u = static_cast<double>(next() >> 11) * 0x1p-53;
  const double width = high - low;
  // The sum may round past high when low is far below it in magnitude.
  if (std::isfinite(width)) return std::min(low + width * u, high);
  // A range wider than the doubles hold (-1e308 .. 1e308) goes by halves of its width, which
  // are finite: low + d·u stays at or below the midpoint, and adding d·u again reaches high at
  // most.
  const double half_width_part = (high * 0.5 - low * 0.5) * u;
  return std::min((low + half_width_part) + half_width_part, high);
}

std::uint64_t seeded_draws::below(std::uint64_t count) {
  // 2^64 mod count, in 64-bit arithmetic: (2^64 - count) mod count.
  const std::uint64_t rejected = (0 - count) % count;
  std::uint64_t x = next();
  while (x < rejected) x = next();
  return x % count;
}

}  // namespace tivorna
