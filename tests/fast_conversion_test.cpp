// The conversion with the fast arithmetic against exact int64 sums scaled by the same rules:
// every written sample within one unit, for lengths across every layout, mono and several
// channels, both level rules and the alignment; the same bytes every time and at every job count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/fast.h"
#include "core/fast_response.h"
#include "core/reverberate.h"
#include "core/window.h"
#include "exact_convolution.h"
#include "run_tool.h"
#include "tool_fixture.h"

namespace {

using test_support::exact_convolution;

using samples = std::vector<std::int16_t>;
using tivorna::level_rule;

// Compares the fast conversion with a reference built from exact integer convolutions.
// exact_output applies the alignment and level rules to those sums, fast_output runs reverberate
// with fast switched on, and expect_within_one_unit holds the two together sample by sample. The
// generators supply inputs with fixed seeds or fixed shapes, and sound_of lays their channels one
// after another as reverberate takes them. Later cases compare conversions with each other
// instead, and there the samples or file bytes must be identical.
tivorna::sound sound_of(const std::vector<samples>& channels) {
  tivorna::sound s;
  s.channels = static_cast<int>(channels.size());
  samples all;
  for (const samples& c : channels) all.insert(all.end(), c.begin(), c.end());
  s.samples = all;
  return s;
}

// The conversion's rules applied to exact sums: the peak over every channel's whole
// convolution, or the speech's level over the window's, truncated toward zero.
samples exact_output(const std::vector<samples>& speech, const std::vector<samples>& response,
                     const tivorna::conversion_settings& settings) {
  // A mono side is used again for each channel of the other, hence the index 0 wherever a side has
  // size 1. The frame count is taken from the first speech channel, so all speech channels must be
  // equally long.
  const std::size_t channels = std::max(speech.size(), response.size());
  const std::size_t frames = speech[0].size();
  const std::size_t start =
      settings.align ? tivorna::direct_path_index(sound_of(response)) : std::size_t{0};
  std::vector<std::vector<std::int64_t>> y;
  double peak = 0, window_squares = 0, speech_squares = 0;
  for (std::size_t c = 0; c < channels; ++c) {
    y.push_back(exact_convolution(speech[speech.size() == 1 ? 0 : c],
                                  response[response.size() == 1 ? 0 : c]));
    // The peak is taken over the whole convolution, including the tail that is never written,
    // while the squares below cover only the written window. Each channel has frames + h - 1 sums,
    // so the window fits as long as start lies inside the response.
    for (const std::int64_t v : y.back()) peak = std::max(peak, std::fabs(double(v)));
    for (std::size_t n = start; n < start + frames; ++n)
      window_squares += double(y.back()[n]) * double(y.back()[n]);
  }
  for (const samples& s : speech)
    for (const std::int16_t v : s) speech_squares += double(v) * v;
  // The speech's RMS over the window's RMS. Each is averaged over its own number of samples, so
  // mono speech can be matched to a result of several channels.
  const double gain = std::sqrt(speech_squares / double(speech.size() * frames)) /
                      std::sqrt(window_squares / double(channels * frames));
  // The speech's level is kept only if the loudest sum, tail included, stays within 32767 after
  // the gain. Otherwise the peak rule is used even though the speech rule was asked for.
  const bool by_gain = settings.level == level_rule::speech && gain * peak <= 32767.0;
  samples out;
  for (std::size_t c = 0; c < channels; ++c)
    for (std::size_t n = start; n < start + frames; ++n) {
      const double v = double(y[c][n]);
      // Truncation goes toward zero for either sign: under the peak rule, with a peak of 200, a
      // sum of 33 becomes 5406.555 and is written as 5406, and -33 as -5406.
      out.push_back(static_cast<std::int16_t>(std::trunc(by_gain ? v * gain : v / peak * 32767.0)));
    }
  return out;
}

samples fast_output(const std::vector<samples>& speech, const std::vector<samples>& response,
                    tivorna::conversion_settings settings) {
  // settings is a copy, so the shared table of settings keeps fast off.
  settings.fast = true;
  auto result = tivorna::reverberate(sound_of(speech), sound_of(response), settings);
  return std::get<tivorna::reverberation>(result).samples;
}

void expect_within_one_unit(const std::vector<samples>& speech,
                            const std::vector<samples>& response,
                            const tivorna::conversion_settings& settings) {
  const samples want = exact_output(speech, response, settings);
  const samples got = fast_output(speech, response, settings);
  // A failed ASSERT leaves only this function, but it also keeps the loop from indexing past the
  // shorter result.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_LE(std::abs(got[i] - want[i]), 1) << "sample " << i << " of " << got.size();
}

samples square_at_half_rate(std::size_t count) {
  samples x(count);
  // Neighbours cancel exactly. Against a constant response of even length the sums vanish away
  // from the two ends, and against one of odd length a single full-scale product remains.
  for (std::size_t n = 0; n < count; ++n) x[n] = n % 2 == 0 ? 32767 : -32767;
  return x;
}

samples random_samples(std::size_t count, unsigned seed, double spread) {
  std::mt19937 random(seed);
  std::normal_distribution<double> value(0.0, spread);
  samples x(count);
  // The clamp comes before the cast, since converting a double outside the range of int16 is
  // undefined. The fixed seed lets a later call with the same arguments make the same samples
  // again.
  for (auto& v : x) v = static_cast<std::int16_t>(std::clamp(value(random), -32768.0, 32767.0));
  return x;
}

samples impulse(std::size_t count, std::size_t at, std::int16_t value) {
  samples h(count, 0);
  // at must be less than count; the index is not checked.
  h[at] = value;
  return h;
}

// The order matters: the square wave test takes entry 0, the peak rule without alignment.
const tivorna::conversion_settings every_setting[] = {
    {.align = false, .level = level_rule::peak, .fast = false},
    {.align = true, .level = level_rule::peak, .fast = false},
    {.align = false, .level = level_rule::speech, .fast = false},
    {.align = true, .level = level_rule::speech, .fast = false},
};

// Speech lengths across the transform's layouts (each radix first, odd halves, powers of two and
// their neighbours) up to past 2^21 samples, where the block path takes over at 2^22.
TEST(FastConversion, FullScaleSquareWaveAgainstAConstantAtEveryLength) {
  for (const std::size_t frames :
       {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{97}, std::size_t{4096},
        std::size_t{30001}, std::size_t{160000}, std::size_t{1} << 20, (std::size_t{1} << 21) + 777,
        (std::size_t{1} << 22) + 10})
    for (const std::size_t h : {std::size_t{1}, std::size_t{3}, std::size_t{16000}}) {
      SCOPED_TRACE(std::to_string(frames) + " x " + std::to_string(h));
      // Each channel is its own vector, so the single-element braces make both sides mono.
      expect_within_one_unit({square_at_half_rate(frames)}, {samples(h, 32767)}, every_setting[0]);
    }
}

TEST(FastConversion, EveryLevelRuleAndAlignmentMonoAndChannels) {
  const samples room = [] {
    samples h = random_samples(4000, 3, 3000);
    // The noise falls by a factor of e every 800 samples. The full-scale sample is set after this
    // loop so that the decay does not reduce it.
    for (std::size_t n = 0; n < h.size(); ++n)
      h[n] = std::int16_t(h[n] * std::exp(-double(n) / 800));
    h[120] = 32767;  // the direct path
    return h;
  }();
  // The second speech pairs a loud channel with a quiet one. One scale serves both, so the quiet
  // channel must also stay within a unit at a level set mostly by the loud one.
  const std::vector<std::vector<samples>> speeches = {
      {random_samples(48000, 1, 3000)},
      {random_samples(20011, 2, 8000), random_samples(20011, 4, 500)},
  };
  const std::vector<std::vector<samples>> responses = {
      {room},
      {room, impulse(4000, 37, -32768)},
      {impulse(1, 0, 32767)},
  };
  for (const auto& speech : speeches)
    for (const auto& response : responses) {
      if (speech.size() == 1 && response.size() == 2) continue;  // covered the other way round
      for (const auto& settings : every_setting) {
        SCOPED_TRACE(std::to_string(speech.size()) + " by " + std::to_string(response.size()) +
                     (settings.align ? " aligned" : "") +
                     (settings.level == level_rule::speech ? " at the speech's level" : ""));
        expect_within_one_unit(speech, response, settings);
      }
    }
}

TEST(FastConversion, KeptResponseGivesTheSameSamplesAsAFreshOne) {
  const std::vector<samples> response = {random_samples(3000, 9, 4000),
                                         random_samples(3000, 10, 4000)};
  const tivorna::fast_response kept(sound_of(response));
  tivorna::conversion_settings fast;
  fast.fast = true;
  // The length 5000 comes back after 77777, so anything kept for one speech length must not alter
  // the result for another.
  for (const std::size_t frames : {std::size_t{5000}, std::size_t{77777}, std::size_t{5000}}) {
    const std::vector<samples> speech = {random_samples(frames, 5, 3000)};
    // This call and the next differ only in the kept response; the null pointer and the empty
    // braces stand for no plan cache and no augmentation.
    auto with_kept =
        tivorna::reverberate(sound_of(speech), sound_of(response), fast, nullptr, {}, &kept);
    auto fresh = tivorna::reverberate(sound_of(speech), sound_of(response), fast);
    EXPECT_EQ(std::get<tivorna::reverberation>(with_kept).samples,
              std::get<tivorna::reverberation>(fresh).samples);
  }
}

// A convolution far quieter than its inputs: a full-scale square wave at half the sampling rate
// whose envelope rises and falls one step a sample, through (1, 1), leaves only +-1. The bound
// cannot promise one unit at that peak, and the conversion takes the exact paths, to the bit.
TEST(FastConversion, QuietResultsTakeTheExactPaths) {
  samples speech;
  // Stops at 32766 because the plateau inserted next supplies 32767. After every second sample is
  // negated the speech starts 1, -2, 3, and through (1, 1) that gives 1, -1, 1, while the plateau
  // gives zeros.
  for (int level = 1; level < 32767; ++level) speech.push_back(std::int16_t(level));
  speech.insert(speech.end(), 1 << 16, 32767);
  for (int level = 32767; level >= 1; --level) speech.push_back(std::int16_t(level));
  for (std::size_t n = 1; n < speech.size(); n += 2) speech[n] = std::int16_t(-speech[n]);
  const tivorna::sound x = sound_of({speech}), h = sound_of({{1, 1}});
  tivorna::conversion_settings exact, fast;
  fast.fast = true;
  const tivorna::convolved_channels y =
      tivorna::convolve_every_channel(x, h, 0, nullptr, {true, nullptr});
  // Establishes the premise: the error bound at this peak is over half a unit. Without it, the
  // equality below could hold merely because the fast path happened to agree.
  EXPECT_GT(tivorna::fast_error_units(y, tivorna::apply_level_rule(y, level_rule::peak, 0)), 0.5);
  auto a = tivorna::reverberate(x, h, exact);
  auto b = tivorna::reverberate(x, h, fast);
  EXPECT_EQ(std::get<tivorna::reverberation>(a).samples,
            std::get<tivorna::reverberation>(b).samples);
}

class FastRuns : public test_support::tool_fixture {
 protected:
  std::string numbered(const char* stem, int i) const {
    std::string name = stem;
    name += std::to_string(i);
    name += ".raw";
    return path(name);
  }
};

TEST_F(FastRuns, TheSameBytesEveryRunAndAtEveryJobCount) {
  const std::string h = put("h.raw", random_samples(16000, 8, 3000));
  std::string list;
  for (int i = 0; i < 6; ++i) {
    const std::string speech = numbered("s", i);
    // Six different lengths, from 20000 to 59595 samples, each with its own seed, so outputs
    // swapped between jobs would show up.
    test_support::write_file(speech, test_support::sample_bytes(random_samples(
                                         20000 + 7919 * std::size_t(i), unsigned(i), 3000)));
    list += speech;
    list += '\t';
    list += h;
    list += '\t';
    list += numbered("o", i);
    list += '\n';
  }
  test_support::write_file(path("list.txt"), list);
  std::vector<std::string> single;
  for (int i = 0; i < 6; ++i) {
    // Every single run writes to this one path, so its bytes have to be read before the next run
    // replaces them.
    const std::string out = path("single.raw");
    for (int twice = 0; twice < 2; ++twice) {
      const auto run = test_support::run_tool({"--fast", numbered("s", i), h, out});
      ASSERT_EQ(run.status, 0) << run.err;
      // The first run's bytes are kept as the reference; the second run is compared with them, and
      // so are the batches below.
      if (twice == 0) single.push_back(test_support::read_file(out));
      EXPECT_EQ(test_support::read_file(out), single.back());
    }
  }
  // Both batches write the same six outputs, so each is checked before the next job count starts.
  for (const char* jobs : {"1", "4"}) {
    const auto run = test_support::run_tool(
        {"--batch", path("list.txt"), "--jobs", jobs, "--no-progress", "--fast"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(test_support::read_file(numbered("o", i)), single[std::size_t(i)]) << jobs;
  }
}

}  // namespace
