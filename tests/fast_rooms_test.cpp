// The rooms a batch keeps for the fast arithmetic: found by their values, bit for bit, within
// their budget, and the same bytes as a room made for the conversion alone.
#include "core/fast_rooms.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/reverberate.h"

namespace {

using samples = std::vector<std::int16_t>;

tivorna::sound mono(samples s) {
  tivorna::sound out;
  out.samples = std::move(s);
  return out;
}

// The same count and seed give equal values in a new vector, so a caller can ask for the same room
// through a different object.
samples random_samples(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(-4000, 4000);
  samples x(count);
  for (auto& v : x) v = static_cast<std::int16_t>(value(random));
  return x;
}

TEST(FastRooms, FoundByValueNotByObject) {
  tivorna::fast_rooms rooms(std::size_t{64} << 20);
  const auto first = rooms.response_for(mono(random_samples(3000, 1)), 10000);
  ASSERT_NE(first, nullptr);
  // The second argument differs from the first call and the pointer must still match, so that
  // argument is no part of a room's identity.
  EXPECT_EQ(rooms.response_for(mono(random_samples(3000, 1)), 50000), first);
  samples changed = random_samples(3000, 1);
  // One flipped bit in the last sample catches a search that compares lengths or a leading part
  // alone.
  changed[2999] ^= 1;
  EXPECT_NE(rooms.response_for(mono(changed), 10000), first);
  // 0.0 == -0.0 holds for doubles although their sign bits differ, so a search by operator== would
  // wrongly merge these two rooms.
  tivorna::sound as_doubles;
  as_doubles.samples = std::vector<double>(3000, 0.0);
  tivorna::sound negative_zeros;
  negative_zeros.samples = std::vector<double>(3000, -0.0);
  EXPECT_NE(rooms.response_for(as_doubles, 10000), rooms.response_for(negative_zeros, 10000));
}

TEST(FastRooms, HeldWithinTheBudgetLeastRecentlyUsedFirst) {
  // 12999 is the full convolution length, 10000 + 3000 - 1.
  const std::size_t one_room =
      2 * 3000 * 10 + tivorna::fast_rooms::spectrum_bytes(spectral::fast_transform_size(12999));
  // Two rooms fit with half a room to spare, so a third must push one out.
  tivorna::fast_rooms rooms(2 * one_room + one_room / 2);
  const auto a = rooms.response_for(mono(random_samples(3000, 1)), 10000);
  const auto b = rooms.response_for(mono(random_samples(3000, 2)), 10000);
  // Without this lookup a would be the oldest use, and c would displace it instead of b.
  EXPECT_EQ(rooms.response_for(mono(random_samples(3000, 1)), 10000), a);  // a used last
  const auto c = rooms.response_for(mono(random_samples(3000, 3)), 10000);
  EXPECT_LE(rooms.bytes_held(), 2 * one_room + one_room / 2);
  EXPECT_EQ(rooms.response_for(mono(random_samples(3000, 1)), 10000), a);
  EXPECT_NE(rooms.response_for(mono(random_samples(3000, 2)), 10000), b);  // b went
  EXPECT_NE(c, nullptr);
  // The 3000 samples alone take 6000 bytes, so this room can never fit.
  tivorna::fast_rooms small(1000);
  EXPECT_EQ(small.response_for(mono(random_samples(3000, 1)), 10000), nullptr);
  EXPECT_EQ(small.bytes_held(), 0u);
}

TEST(FastRooms, KeptRoomsGiveTheBytesOfFreshOnes) {
  tivorna::fast_rooms rooms(std::size_t{256} << 20);
  tivorna::conversion_settings fresh, shared;
  fresh.fast = shared.fast = true;
  shared.rooms = &rooms;
  // 7000 and 160000 come back after other lengths, so their later rounds meet rooms already used.
  for (const std::size_t frames : {std::size_t{7000}, std::size_t{160000}, std::size_t{7000},
                                   std::size_t{300001}, std::size_t{160000}})
    for (const unsigned room : {1u, 2u}) {
      const tivorna::sound h = mono(random_samples(16000, room));
      const tivorna::sound x = mono(random_samples(frames, unsigned(frames)));
      auto a = tivorna::reverberate(x, h, fresh);
      auto b = tivorna::reverberate(x, h, shared);
      EXPECT_EQ(std::get<tivorna::reverberation>(a).samples,
                std::get<tivorna::reverberation>(b).samples)
          << frames;
    }
  // Guards against a pass in which the shared rooms were never filled.
  EXPECT_GT(rooms.bytes_held(), 0u);
}

}  // namespace
