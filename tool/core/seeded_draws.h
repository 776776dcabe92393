// The random draws of one conversion, fixed by a seed and the output's path: the same bytes on
// every platform, whatever the order or the threads in which conversions run.
#ifndef TIVORNA_CORE_SEEDED_DRAWS_H
#define TIVORNA_CORE_SEEDED_DRAWS_H

#include <cstdint>
#include <string_view>

namespace tivorna {

// The generator's first state: the 64-bit FNV-1a hash of the seed's 8 bytes, least significant
// first, followed by the path's bytes as written.
std::uint64_t draws_state(std::uint64_t seed, std::string_view output_path);

// SplitMix64 over that state: each draw adds 0x9e3779b97f4a7c15 to the state and returns the
// state mixed by the SplitMix64 finaliser. Draws are taken in a fixed order (the SNR, then the
// noise offset), so one that is not needed changes no other.
class seeded_draws {
 public:
  seeded_draws(std::uint64_t seed, std::string_view output_path)
      : state_(draws_state(seed, output_path)) {}

  std::uint64_t next();

  // low + (high - low) * u, u = the top 53 bits of a draw times 2^-53, in [0, 1): each step
  // a rounded double, so low <= value <= high. Where high - low passes the doubles' range, the
  // width is taken by halves: (low + d * u) + d * u with d = high / 2 - low / 2.
  double uniform(double low, double high);

  // Uniform in 0 .. count - 1 (count >= 1): draws below 2^64 mod count are rejected, so that
  // every value is equally likely, and the rest taken mod count.
  std::uint64_t below(std::uint64_t count);

 private:
  std::uint64_t state_;
};

}  // namespace tivorna

#endif
