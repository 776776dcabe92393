// The early window's bounds and the response it leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/early_target.h"

namespace {

// Checks the early window in two steps: early_window_of's bounds against worked values, then
// early_response's samples against the same rule. Both bounds are inclusive, so a window cut at
// the end of 10000 frames has 9999 as its last index.
TEST(EarlyWindow, SpansAMillisecondBeforeAndFiftyAfter) {
  struct known {
    std::size_t direct_path;
    int rate;
    std::size_t frames;
    std::size_t first;
    std::size_t last;
  };
  const known table[] = {
      {100, 16000, 10000, 84, 900},      // 16 and 800 samples
      {1000, 44100, 100000, 956, 3205},  // 44.1 -> 44, 2205
      {1000, 22050, 100000, 978, 2103},  // 22.05 -> 22, 1102.5 -> 1103 (half up)
      {5, 16000, 10000, 0, 805},         // cut at the response's start
      {9990, 16000, 10000, 9974, 9999},  // and at its end
      {0, 8000, 1, 0, 0},
  };
  for (const known& k : table) {
    const auto w = tivorna::early_window_of(k.direct_path, k.rate, k.frames);
    EXPECT_EQ(w.first, k.first) << k.direct_path << " at " << k.rate;
    EXPECT_EQ(w.last, k.last) << k.direct_path << " at " << k.rate;
  }
}

TEST(EarlyWindow, ZeroesEveryChannelOutsideIt) {
  tivorna::sound response;
  response.channels = 2;
  response.rate = 1000;  // one sample before, fifty after
  std::vector<std::int16_t> samples(2 * 60);
  // Values from 1 to 120, none of them zero, so a zero in the result can only come from the
  // window.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::int16_t(i + 1);
  response.samples = samples;
  const tivorna::sound early = tivorna::early_response(response, 3, response.rate);
  const auto& kept = std::get<std::vector<std::int16_t>>(early.samples);
  for (std::size_t c = 0; c < 2; ++c)
    for (std::size_t k = 0; k < 60; ++k) {
      // The direct path is at 3 and the rate is 1000, so the window runs from 3 - 1 = 2 to 3 + 50
      // = 53, both kept, in each channel's own 60 frames.
      const bool inside = k >= 2 && k <= 53;
      EXPECT_EQ(kept[c * 60 + k], inside ? samples[c * 60 + k] : 0) << c << ", " << k;
    }
}

}  // namespace
