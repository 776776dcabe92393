// The seeded generator against values computed apart from it (FNV-1a and SplitMix64 written out
// in another language), so that its bytes are known on every platform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include "core/noise.h"

namespace {

using tivorna::draws_state;
using tivorna::seeded_draws;

TEST(SeededDraws, StateAndDrawsAreTheDefinedOnes) {
  struct known {
    std::uint64_t seed;
    const char* path;
    std::uint64_t state;
    std::uint64_t draws[3];
  };
  const known table[] = {
      {0, "", 0xa8c7f832281a39c5u, {0x5ba314b8cfda3b6bu, 0x2a8e5b0b95ac5bdeu, 0xe002962d320b2264u}},
      {0,
       "out/a.wav",
       0x2c06d8df7abdadfu,
       {0xed5af39944e2714u, 0x9aeeab6cbfb4662eu, 0x2958499fe91e4f78u}},
      {42,
       "out/a.wav",
       0xb0fb4d00c1f770b1u,
       {0xef6727e739a5c1f3u, 0x17709719545eaf8au, 0xaa896b90f5d4149au}},
  };
  for (const known& k : table) {
    EXPECT_EQ(draws_state(k.seed, k.path), k.state) << k.seed << " " << k.path;
    seeded_draws draws(k.seed, k.path);
    for (const std::uint64_t expected : k.draws) EXPECT_EQ(draws.next(), expected);
  }
}

TEST(SeededDraws, UniformStaysInItsRangeAndCoversIt) {
  seeded_draws draws(7, "x.raw");
  double lowest = 1e9;
  double highest = -1e9;
  for (int i = 0; i < 10000; ++i) {
    const double v = draws.uniform(-5.0, 15.0);
    ASSERT_GE(v, -5.0);
    ASSERT_LE(v, 15.0);
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  EXPECT_LT(lowest, -4.9);
  EXPECT_GT(highest, 14.9);
  seeded_draws fixed(7, "x.raw");
  EXPECT_EQ(fixed.uniform(3.0, 3.0), 3.0);
}

TEST(SeededDraws, BelowGivesEveryValueOfItsRange) {
  seeded_draws draws(1, "y.wav");
  std::set<std::uint64_t> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t v = draws.below(7);
    ASSERT_LT(v, 7u);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(draws.below(1), 0u);
  // The largest count: nothing is rejected, the draw is returned whole.
  seeded_draws a(1, "z");
  seeded_draws b(1, "z");
  EXPECT_EQ(a.below(UINT64_MAX), b.next() % UINT64_MAX);
}

}  // namespace

namespace {

// A range whose width passes the doubles' range still draws uniformly over it: both halves,
// never outside it, and the bytes of ordinary ranges as they were.
TEST(SeededDraws, UniformCoversARangeWiderThanTheDoublesHold) {
  seeded_draws draws(3, "wide.raw");
  const double top = std::numeric_limits<double>::max();
  int negative = 0;
  for (int i = 0; i < 1000; ++i) {
    const double v = draws.uniform(-top, top);
    ASSERT_TRUE(std::isfinite(v));
    ASSERT_LE(std::fabs(v), top);
    negative += v < 0;
  }
  EXPECT_GT(negative, 400);
  EXPECT_LT(negative, 600);
  seeded_draws again(3, "wide.raw");
  const double v = again.uniform(-1e308, 1e308);
  EXPECT_GE(v, -1e308);
  EXPECT_LE(v, 1e308);
  EXPECT_NE(std::fabs(v), 1e308);
  // An ordinary range: low + (high - low) * u, as always.
  seeded_draws plain(7, "x.raw");
  seeded_draws raw(7, "x.raw");
  const double u = static_cast<double>(raw.next() >> 11) * 0x1p-53;
  EXPECT_EQ(plain.uniform(-5.0, 15.0), -5.0 + 20.0 * u);
}

}  // namespace
