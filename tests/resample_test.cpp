// The resampled length, and a tone brought to another rate against the tone itself.
#include "core/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

TEST(Resample, TakesTheRoundedLength) {
  EXPECT_EQ(tivorna::resampled_frames(1000, 48000, 16000), 333u);  // 333.33
  EXPECT_EQ(tivorna::resampled_frames(1001, 48000, 16000), 334u);  // 333.67
  EXPECT_EQ(tivorna::resampled_frames(3, 32000, 16000), 2u);       // 1.5, half up
  EXPECT_EQ(tivorna::resampled_frames(441, 44100, 16000), 160u);
  EXPECT_EQ(tivorna::resampled_frames(1, 8000, 48000), 6u);
  EXPECT_EQ(tivorna::resampled_frames(0, 8000, 48000), 0u);
  EXPECT_EQ(tivorna::resampled_frames(2147483647, 2147483647, 2147483647), 2147483647u);
}

// A 1 kHz tone at 44.1 kHz comes out at 16 kHz as the same tone: very high quality keeps the
// error far below one 16-bit step away from the ends, where the filter meets the cut.
TEST(Resample, KeepsAToneInEveryChannel) {
  const int from = 44100;
  const int to = 16000;
  const std::size_t frames = 44100;
  tivorna::sound tone;
  tone.channels = 2;
  tone.rate = from;
  std::vector<double> samples(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    samples[i] = 10000 * std::sin(2 * std::numbers::pi * 1000 * double(i) / from);
    samples[frames + i] = -0.5 * samples[i];
  }
  tone.samples = samples;
  const auto result = tivorna::resample(tone, to);
  ASSERT_TRUE(std::holds_alternative<tivorna::sound>(result)) << std::get<std::string>(result);
  const auto& out = std::get<tivorna::sound>(result);
  ASSERT_EQ(out.channels, 2);
  EXPECT_EQ(out.rate, to);
  ASSERT_EQ(out.frames(), 16000u);
  const auto& values = std::get<std::vector<double>>(out.samples);
  double worst = 0;
  for (std::size_t i = 1000; i < 15000; ++i) {
    const double expected = 10000 * std::sin(2 * std::numbers::pi * 1000 * double(i) / to);
    worst = std::max(worst, std::fabs(values[i] - expected));
    worst = std::max(worst, std::fabs(values[16000 + i] + 0.5 * expected));
  }
  EXPECT_LT(worst, 0.01);
}

}  // namespace
