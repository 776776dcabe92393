// The noise segment's start, its looping and its mixing, and the gain for a ratio.
#include "core/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/noise.h"

namespace {

using tivorna::noise_segment;
using tivorna::sound;

// Checks how a stretch of noise is picked, repeated and added to a signal, and how loud it is
// made. An offset in seconds becomes a start frame, the segment reads on from there and wraps at
// the noise's end, and the gain scales it to a wanted ratio in dB.
sound mono(std::vector<std::int16_t> samples) {
  sound s;
  s.samples = std::move(samples);
  return s;
}

TEST(NoiseStart, RoundsTheOffsetAndWrapsIt) {
  struct known {
    double seconds;
    int rate;
    std::size_t frames;
    std::size_t start;
  };
  // Halves round away from zero, then the offset wraps: -2.5 frames becomes -3, which is 7 of 10.
  // One second is frame 16000, or 6000 of 10000. The 1e9 s row goes past 32 bits.
  const known table[] = {
      {0.0, 16000, 10000, 0},
      {0.5, 16000, 10000, 8000},
      {1.0, 16000, 10000, 6000},
      {-0.25, 16000, 10000, 6000},
      {2.5 / 16000, 16000, 10, 3},
      {-2.5 / 16000, 16000, 10, 7},
      {1e9, 48000, 7, 48000000000000 % 7},
      {0.3, 0, 5, 0},
  };
  for (const known& k : table)
    EXPECT_EQ(tivorna::noise_start(k.seconds, k.rate, k.frames), k.start)
        << k.seconds << " s at " << k.rate;
}

TEST(NoiseSegment, LoopsFromItsStart) {
  const sound noise = mono({1, 2, 3});
  const noise_segment segment{&noise, 0, 2, 7};
  std::vector<double> values(7, 0.5);
  tivorna::add_segment(segment, 2.0, values.data());
  // Starting at frame 2 the noise reads 3, 1, 2, 3 and so on, added to what is there: 0.5 + 2 * 3
  // = 6.5.
  EXPECT_EQ(values, (std::vector<double>{6.5, 2.5, 4.5, 6.5, 2.5, 4.5, 6.5}));
  std::vector<float> floats(7, 0.0f);
  tivorna::add_segment(segment, 1.0, floats.data());
  EXPECT_EQ(floats, (std::vector<float>{3, 1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(tivorna::segment_sum_of_squares(segment), 9 + 1 + 4 + 9 + 1 + 4 + 9);
}

TEST(NoiseSegment, TakesItsChannelOfADoubleNoise) {
  sound noise;
  noise.channels = 2;
  // Channels lie one after the other, so channel 1 begins at index 3 and wraps back to -0.5, not
  // to 1.
  noise.samples = std::vector<double>{1, 2, 3, -0.5, -1.5, -2.5};
  const noise_segment second{&noise, 1, 1, 4};
  std::vector<double> values(4, 0.0);
  tivorna::add_segment(second, 1.0, values.data());
  EXPECT_EQ(values, (std::vector<double>{-1.5, -2.5, -0.5, -1.5}));
}

TEST(SnrGain, GivesTheRatioAsPowers) {
  EXPECT_EQ(tivorna::snr_gain(4.0, 1.0, 0.0), 2.0);
  // The gain is an amplitude: sqrt(4 / (1 * 10^2)) = 0.2.
  EXPECT_DOUBLE_EQ(tivorna::snr_gain(4.0, 1.0, 20.0), 0.2);
  EXPECT_DOUBLE_EQ(tivorna::snr_gain(1.0, 4.0, -20.0), 5.0);
  for (const double snr : {-12.5, -3.0, 0.0, 7.25, 40.0}) {
    const double ps = 1234.5;
    const double pn = 77.0;
    const double g = tivorna::snr_gain(ps, pn, snr);
    EXPECT_NEAR(10 * std::log10(ps / (g * g * pn)), snr, 1e-12);
  }
  // Silence on either side gives gain 0, so silent noise causes no division by zero.
  EXPECT_EQ(tivorna::snr_gain(0.0, 1.0, 10.0), 0.0);
  EXPECT_EQ(tivorna::snr_gain(1.0, 0.0, 10.0), 0.0);
}

}  // namespace
