/*
 * Checks how floating-point values become 16-bit samples, first by hand-worked cases and then by
 * comparing two forms of the same rule. The largest magnitude found by peak_abs goes into
 * peak_scale, while gain_scale takes a given factor instead. Either yields a sample_scale, which
 * scale_samples applies to a whole array and whose own sample method serves as the reference,
 * value by value. The two must agree exactly, since stored samples must not depend on which form
 * made them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/levels.h"

namespace {

TEST(PeakAbs, LargestMagnitudeAndNothingReadForAnEmptyArray) {
  const double values[] = {3.0, -7.5, 7.5, 2.0};
  EXPECT_EQ(tivorna::peak_abs(values, 4), 7.5);
  EXPECT_EQ(tivorna::peak_abs(values, 1), 3.0);
  // A null pointer is allowed with a count of 0, so the function must not read before testing the
  // count.
  EXPECT_EQ(tivorna::peak_abs(static_cast<const double*>(nullptr), 0), 0.0);
}

TEST(FullScaleSample, DividesThenScalesThenTruncatesTowardZero) {
  // 3000 / 6000 * 32767 is 16383.5 and gives 16383. The -0.9 case gives 0, where rounding down
  // would give -1. A peak of 0 yields 0 instead of a division by zero.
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
  // The unwritten 4.0 sets the peak: 1 / 4 * 32767 is 8191.75, cut to 8191.
  const double values[] = {1.0, -2.0, 4.0};
  const std::vector<std::int16_t> samples = tivorna::full_scale_samples(values, 3, 2);
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0], 8191);
  EXPECT_EQ(samples[1], -16383);
}

// The array form, taken several values at a time, against the one-value rules: random values,
// the peak itself, values whose scaled form lies a rounding from a whole number, a count that
// leaves a partial vector, floats as well as doubles, the gain rule and a silent peak.
TEST(ScaleSamples, GiveTheSamplesOfTheOneValueRules) {
  const double peak = 987654.321;
  std::vector<double> values;
  std::mt19937_64 engine(7);
  std::uniform_real_distribution<double> anywhere(-peak, peak);
  for (int i = 0; i < 1000; ++i) values.push_back(anywhere(engine));
  for (int n : {1, 2, 16383, 32766, 32767}) {
    // Scales back to about n, where the last bit decides between n and n - 1; the neighbours on
    // both sides probe that edge.
    const double v = double(n) / 32767.0 * peak;
    for (double near : {std::nextafter(v, 0.0), v, std::nextafter(v, 2 * peak)}) {
      values.push_back(near);
      values.push_back(-near);
    }
  }
  values.push_back(peak);
  values.push_back(-peak);
  // Brings the count to 1033, which is odd and so fills no even vector width exactly.
  values.push_back(0.0);
  const std::vector<float> floats(values.begin(), values.end());
  // Measured again because narrowing moves the peak: 987654.321 becomes 987654.3125 as a float.
  const double float_peak = tivorna::peak_abs(floats.data(), floats.size());

  const struct {
    const char* rule;
    tivorna::sample_scale double_scale, float_scale;
  } cases[] = {
      {"peak", tivorna::peak_scale(peak), tivorna::peak_scale(float_peak)},
      {"gain", tivorna::gain_scale(0.0123), tivorna::gain_scale(0.0123)},
      {"silent", tivorna::peak_scale(0.0), tivorna::peak_scale(0.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    std::vector<std::int16_t> got(values.size());
    tivorna::scale_samples(values.data(), values.size(), c.double_scale, got.data());
    for (std::size_t i = 0; i < values.size(); ++i)
      ASSERT_EQ(got[i], c.double_scale.sample(values[i])) << values[i];
    tivorna::scale_samples(floats.data(), floats.size(), c.float_scale, got.data());
    for (std::size_t i = 0; i < floats.size(); ++i)
      ASSERT_EQ(got[i], c.float_scale.sample(floats[i])) << floats[i];
  }
}

}  // namespace
