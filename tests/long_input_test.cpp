// Inputs whose convolution is longer than one transform, end to end through the built binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "core/levels.h"
#include "core/reverberate.h"
#include "exact_convolution.h"
#include "run_tool.h"
#include "spectral/spectral.h"
#include "tool_fixture.h"

namespace {

using samples = std::vector<std::int16_t>;

constexpr std::size_t single_transform = std::size_t{1} << 20;

// Speech that is silent but for a few thousand random samples, so that the exact convolution
// is cheap to form by the direct sum however long the response.
samples sparse_speech(std::size_t count, int nonzero, unsigned seed) {
  samples speech(count, 0);
  std::mt19937 engine(seed);
  std::uniform_int_distribution<std::size_t> where(0, count - 1);
  std::uniform_int_distribution<int> value(-32768, 32767);
  for (int i = 0; i < nonzero; ++i)
    speech[where(engine)] = static_cast<std::int16_t>(value(engine));
  speech[count - 1] = 32767;  // the last sample reaches into the tail
  return speech;
}

samples random_response(std::size_t count, unsigned seed) {
  samples h(count);
  std::mt19937 engine(seed);
  std::uniform_int_distribution<int> value(-32768, 32767);
  for (auto& v : h) v = static_cast<std::int16_t>(value(engine));
  return h;
}

template <class T>
double squares(const T* v, std::size_t count) {
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += double(v[i]) * double(v[i]);
  return sum;
}

class LongInput : public test_support::tool_fixture {};

TEST_F(LongInput, EverySampleWithinOneUnitOfTheExactConvolution) {
  // Just past one transform with a short response; around each change of the layout (the
  // transform is 2.5 times the response rounded up to a power of two, 4096 up to 1638 samples,
  // 2^17 from 26215, 2^18 up to 104857, then partitions of 32768: 4 at 104858, 10 at 300000);
  // responses longer than the speech, by a little and by far.
  const struct {
    std::size_t speech, response;
  } cases[] = {{single_transform - 1, 3},
               {single_transform - 1000, 1638},
               {single_transform - 1000, 1639},
               {single_transform - 2000, 26215},
               {single_transform - 2000, 70001},
               {single_transform, 104857},
               {single_transform, 104858},
               {800000, 300000},
               {400000, 700000},
               {1000, single_transform}};
  for (const auto& c : cases) {
    // fewer nonzero samples for the longest responses, to keep the direct sum's cost in bounds
    const int nonzero = static_cast<int>(std::min<std::size_t>(3000, 200'000'000 / c.response));
    const samples speech = sparse_speech(c.speech, nonzero, static_cast<unsigned>(c.speech));
    const samples response = random_response(c.response, static_cast<unsigned>(c.response));
    ASSERT_GT(c.speech + c.response - 1, single_transform);
    const std::vector<double> exact = test_support::exact_convolution_as<double>(speech, response);
    const samples want = tivorna::full_scale_samples(exact.data(), exact.size(), speech.size());
    const samples got = convert(speech, response);
    ASSERT_EQ(got.size(), speech.size());
    for (std::size_t n = 0; n < got.size(); ++n)
      ASSERT_LE(std::abs(got[n] - want[n]), 1) << n << " of " << c.speech << " with " << c.response;
  }
}

TEST_F(LongInput, UpToOneTransformTheOutputIsThatOfTheSingleTransform) {
  const samples speech = random_response(single_transform - 99, 5);
  const samples response = random_response(100, 6);
  const std::vector<double> x(speech.begin(), speech.end());
  const std::vector<double> h(response.begin(), response.end());
  const std::vector<double> full = spectral::fft_convolve(x.data(), static_cast<int>(x.size()),
                                                          h.data(), static_cast<int>(h.size()));
  EXPECT_EQ(convert(speech, response),
            tivorna::full_scale_samples(full.data(), single_transform, speech.size()));
}

// Channels on the long path, held as 16-bit samples (convolved into floats) and as wider values
// (into doubles): each within one unit of its exact convolution, all by one scale, and the
// speech-level rule too. The right channel is a quarter as loud, so a scale of its own would show.
TEST(LongChannels, EachWithinOneUnitOfTheExactConvolutionByOneScale) {
  const samples speech = sparse_speech(single_transform, 1500, 9);
  samples response = random_response(2 * 2000, 10);
  for (std::size_t i = 2000; i < response.size(); ++i) response[i] /= 4;
  const samples left(response.begin(), response.begin() + 2000);
  const samples right(response.begin() + 2000, response.end());
  const std::vector<double> exact_left = test_support::exact_convolution_as<double>(speech, left);
  const std::vector<double> exact_right = test_support::exact_convolution_as<double>(speech, right);
  const double peak = std::max(tivorna::peak_abs(exact_left.data(), exact_left.size()),
                               tivorna::peak_abs(exact_right.data(), exact_right.size()));
  const double speech_rms =
      std::sqrt(squares(speech.data(), speech.size()) / double(speech.size()));
  const double written_rms = std::sqrt(
      (squares(exact_left.data(), speech.size()) + squares(exact_right.data(), speech.size())) /
      double(2 * speech.size()));
  const double gain = speech_rms / written_rms;
  ASSERT_LT(gain * peak, 32767.0);

  for (const bool wide : {false, true}) {
    for (const auto level : {tivorna::level_rule::peak, tivorna::level_rule::speech}) {
      SCOPED_TRACE(wide ? "wide" : "16-bit");
      SCOPED_TRACE(level == tivorna::level_rule::peak ? "peak" : "speech level");
      tivorna::sound x;
      tivorna::sound h;
      h.channels = 2;
      if (wide) {
        x.samples = std::vector<double>(speech.begin(), speech.end());
        h.samples = std::vector<double>(response.begin(), response.end());
      } else {
        x.samples = speech;
        h.samples = response;
      }
      tivorna::conversion_settings settings;
      settings.level = level;
      const auto result = tivorna::reverberate(std::move(x), h, settings);
      const auto& r = std::get<tivorna::reverberation>(result);
      ASSERT_EQ(r.channels, 2);
      ASSERT_EQ(r.samples.size(), 2 * speech.size());
      for (std::size_t n = 0; n < speech.size(); ++n) {
        const std::vector<double>* exact[] = {&exact_left, &exact_right};
        for (int c = 0; c < 2; ++c) {
          const double v = (*exact[c])[n];
          const int want = level == tivorna::level_rule::peak ? tivorna::full_scale_sample(v, peak)
                                                              : tivorna::gained_sample(v, gain);
          ASSERT_LE(std::abs(r.samples[c * speech.size() + n] - want), 1) << n << " of " << c;
        }
      }
    }
  }
}

}  // namespace
