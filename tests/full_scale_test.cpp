#include "full_scale.h"

#include <gtest/gtest.h>

namespace {

TEST(PeakAbs, LargestMagnitudeAndNothingReadForAnEmptyArray) {
  const double values[] = {3.0, -7.5, 7.5, 2.0};
  EXPECT_EQ(tivorna::peak_abs(values, 4), 7.5);
  EXPECT_EQ(tivorna::peak_abs(values, 1), 3.0);
  EXPECT_EQ(tivorna::peak_abs(nullptr, 0), 0.0);
}

TEST(FullScaleSample, DividesThenScalesThenTruncatesTowardZero) {
  const struct {
    double value, peak;
    int want;
  } cases[] = {{6000, 6000, 32767}, {-6000, 6000, -32767}, {3000, 6000, 16383},
               {0.7, 1.0, 22936},   {-0.7, 1.0, -22936},   {15, 6000, 81},
               {0.5, 32767.0, 0},   {-0.9, 32767.0, 0},    {5.0, 0.0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(tivorna::full_scale_sample(c.value, c.peak), c.want) << c.value;
}

TEST(FullScaleSamples, ThePeakIncludesTheValuesNotWritten) {
  const double values[] = {1.0, -2.0, 4.0};
  const std::vector<std::int16_t> samples = tivorna::full_scale_samples(values, 3, 2);
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0], 8191);
  EXPECT_EQ(samples[1], -16383);
}

}  // namespace
