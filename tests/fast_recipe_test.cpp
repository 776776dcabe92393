// The fast arithmetic over the whole recipe against exact int64 sums: the output and the early
// target within one unit of the exact convolution mixed with the fast result's noise gain and
// scaled by the same rules (the early target's share included); the default arithmetic, to the
// bit, where the bound cannot promise that; the same bytes at every thread and job count.
#include "core/fast_recipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/early_target.h"
#include "core/noise.h"
#include "core/reverberate.h"
#include "core/window.h"
#include "exact_convolution.h"
#include "run_tool.h"
#include "tool_fixture.h"

namespace {

using test_support::exact_convolution;
using samples = std::vector<std::int16_t>;
using tivorna::level_rule;

tivorna::sound sound_of(const std::vector<samples>& channels, int rate = 16000) {
  tivorna::sound s;
  s.channels = static_cast<int>(channels.size());
  s.rate = rate;
  samples all;
  for (const samples& c : channels) all.insert(all.end(), c.begin(), c.end());
  s.samples = all;
  return s;
}

samples random_samples(std::size_t count, unsigned seed, double spread) {
  std::mt19937 random(seed);
  std::normal_distribution<double> value(0.0, spread);
  samples x(count);
  for (auto& v : x) v = static_cast<std::int16_t>(std::clamp(value(random), -32768.0, 32767.0));
  return x;
}

// A slow sine: through a response whose late part cancels its direct path, the early target is
// louder than the output, and lowers the scale they share.
samples slow_sine(std::size_t count, double amplitude) {
  samples x(count);
  for (std::size_t n = 0; n < count; ++n)
    x[n] = std::int16_t(amplitude * std::sin(2 * std::numbers::pi * double(n) / 20000.0));
  return x;
}

samples decaying_room(std::size_t count, unsigned seed, std::size_t direct) {
  samples h = random_samples(count, seed, 3000);
  for (std::size_t n = 0; n < h.size(); ++n) h[n] = std::int16_t(h[n] * std::exp(-double(n) / 800));
  h[direct] = 32767;
  return h;
}

struct recipe_case {
  std::vector<samples> speech;
  std::vector<samples> response;
  std::vector<samples> noise;  // none: no noise
  double snr_db = 0;
  std::size_t noise_start = 0;
  bool early = false;
  tivorna::conversion_settings settings;
};

struct written {
  samples output;
  samples early;
};

std::vector<long double> exact_of(const samples& x, const samples& h) {
  const std::vector<std::int64_t> y = exact_convolution(x, h);
  return {y.begin(), y.end()};
}

// The recipe's rules on exact sums: the mix y[W] + g·n with the given g, the level rule over
// the mix (the cut-off tail counting for the peak), the early target's share, truncation.
written exact_recipe(const recipe_case& r, double noise_gain) {
  const std::size_t channels = std::max(r.speech.size(), r.response.size());
  const std::size_t frames = r.speech[0].size();
  const std::size_t direct = tivorna::direct_path_index(sound_of(r.response));
  const std::size_t start = r.settings.align ? direct : 0;
  const tivorna::sound early_h = tivorna::early_response(sound_of(r.response), direct, 16000);
  const samples& early_samples = std::get<samples>(early_h.samples);
  std::vector<std::vector<long double>> mix, early;
  long double peak = 0, squares = 0, speech_squares = 0, early_peak = 0;
  for (std::size_t c = 0; c < channels; ++c) {
    const samples& x = r.speech[r.speech.size() == 1 ? 0 : c];
    const std::size_t hc = r.response.size() == 1 ? 0 : c;
    std::vector<long double> y = exact_of(x, r.response[hc]);
    if (!r.noise.empty()) {
      const samples& n = r.noise[r.noise.size() == 1 ? 0 : c];
      for (std::size_t i = 0; i < frames; ++i)
        y[start + i] += (long double)(noise_gain * double(n[(r.noise_start + i) % n.size()]));
    }
    for (const long double v : y) peak = std::max(peak, std::fabs(v));
    for (std::size_t i = 0; i < frames; ++i) squares += y[start + i] * y[start + i];
    mix.push_back(std::move(y));
    if (r.early) {
      const samples h(early_samples.begin() + std::ptrdiff_t(hc * r.response[0].size()),
                      early_samples.begin() + std::ptrdiff_t((hc + 1) * r.response[0].size()));
      early.push_back(exact_of(x, h));
      for (std::size_t i = 0; i < frames; ++i)
        early_peak = std::max(early_peak, std::fabs(early.back()[start + i]));
    }
  }
  for (const samples& s : r.speech)
    for (const std::int16_t v : s) speech_squares += (long double)v * v;
  long double factor = 32767 / peak;
  if (r.settings.level == level_rule::speech) {
    const long double gain = std::sqrt(speech_squares / (r.speech.size() * frames)) /
                             std::sqrt(squares / (channels * frames));
    if (gain * peak <= 32767) factor = gain;
  }
  if (early_peak * factor >= 32768) factor = 32767 / early_peak;
  written out;
  for (std::size_t c = 0; c < channels; ++c)
    for (std::size_t i = 0; i < frames; ++i) {
      out.output.push_back(std::int16_t(std::trunc(mix[c][start + i] * factor)));
      if (r.early) out.early.push_back(std::int16_t(std::trunc(early[c][start + i] * factor)));
    }
  return out;
}

tivorna::augmentation extras_of(const recipe_case& r, const tivorna::sound& noise) {
  tivorna::augmentation extras;
  if (!r.noise.empty()) extras.noise = &noise;
  extras.snr_db = r.snr_db;
  extras.noise_start = r.noise_start;
  extras.early = r.early;
  extras.rate = 16000;
  return extras;
}

tivorna::reverberation convert(const recipe_case& r, bool fast, int threads = 1) {
  tivorna::conversion_settings settings = r.settings;
  settings.fast = fast;
  settings.threads = threads;
  const tivorna::sound noise = sound_of(r.noise);
  auto made = tivorna::reverberate(sound_of(r.speech), sound_of(r.response), settings, nullptr,
                                   extras_of(r, noise));
  return std::get<tivorna::reverberation>(made);
}

void expect_within_one_unit(const samples& got, const samples& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_LE(std::abs(got[i] - want[i]), 1) << what << " sample " << i << " of " << got.size();
}

std::vector<recipe_case> recipe_cases() {
  const samples room = decaying_room(4000, 3, 120);
  samples cancelling(2000, 0);  // the direct path, cancelled past the early window
  cancelling[50] = 32767;
  cancelling[1500] = -32767;
  std::vector<recipe_case> cases;
  for (const level_rule rule : {level_rule::peak, level_rule::speech})
    for (const bool align : {false, true}) {
      const tivorna::conversion_settings settings{.align = align, .level = rule};
      cases.push_back({{random_samples(48000, 1, 3000)},
                       {room},
                       {random_samples(7000, 14, 1000)},
                       10,
                       123,
                       true,
                       settings});
      cases.push_back({{random_samples(20011, 2, 8000), random_samples(20011, 4, 500)},
                       {room, decaying_room(4000, 5, 37)},
                       {random_samples(30000, 6, 2000), random_samples(30000, 7, 300)},
                       -5,
                       29999,
                       true,
                       settings});
      cases.push_back({{random_samples(30000, 8, 3000), random_samples(30000, 9, 3000)},
                       {room},
                       {random_samples(50000, 10, 3000)},
                       30,
                       0,
                       false,
                       settings});
      cases.push_back({{slow_sine(48000, 20000)}, {cancelling}, {}, 0, 0, true, settings});
      cases.push_back({{slow_sine(48000, 20000)},
                       {cancelling},
                       {random_samples(900, 11, 50)},
                       20,
                       5,
                       true,
                       settings});
    }
  return cases;
}

TEST(FastRecipe, NoiseAndEarlyTargetWithinOneUnitOfTheExactMix) {
  int lowered = 0, by_gain = 0;
  for (const recipe_case& r : recipe_cases()) {
    SCOPED_TRACE(std::to_string(r.speech.size()) + " by " + std::to_string(r.response.size()) +
                 (r.noise.empty() ? "" : " with a noise") +
                 (r.early ? " and an early target" : "") + (r.settings.align ? ", aligned" : "") +
                 (r.settings.level == level_rule::speech ? ", at the speech's level" : ""));
    const tivorna::reverberation fast = convert(r, true);
    EXPECT_EQ(fast.noise_gain == 0, r.noise.empty());
    const written want = exact_recipe(r, fast.noise_gain);
    expect_within_one_unit(fast.samples, want.output, "output");
    expect_within_one_unit(fast.early, want.early, "early target");
    // The default arithmetic's estimate of its own rounding is 0 only off its one transform.
    EXPECT_EQ(fast.error_units, 0);
    EXPECT_GT(convert(r, false).error_units, 0) << "took the default arithmetic";
    lowered += fast.early_lowered_db > 0;
    by_gain += fast.written_scale.by_gain;
  }
  EXPECT_GT(lowered, 0) << "no case lowered the shared scale for the early target";
  EXPECT_GT(by_gain, 0) << "no case took the speech level's gain";
}

// A mix far quieter than its inputs (the full-scale square wave of rising and falling envelope
// through (1, 1) leaves +-1, and the noise sits 40 dB below that): the bound cannot promise one
// unit there, and the whole recipe takes the default arithmetic, noise gain and early target
// included, to the bit.
TEST(FastRecipe, QuietMixTakesTheDefaultArithmetic) {
  samples speech;
  for (int level = 1; level < 32767; ++level) speech.push_back(std::int16_t(level));
  speech.insert(speech.end(), 1 << 16, 32767);
  for (int level = 32767; level >= 1; --level) speech.push_back(std::int16_t(level));
  for (std::size_t n = 1; n < speech.size(); n += 2) speech[n] = std::int16_t(-speech[n]);
  for (const level_rule rule : {level_rule::peak, level_rule::speech}) {
    const recipe_case r{{speech}, {{1, 1}},       {random_samples(5000, 3, 3000)}, 40, 17,
                        true,     {.level = rule}};
    tivorna::convolved_channels y = tivorna::convolve_every_channel(
        sound_of(r.speech), sound_of(r.response), 0, nullptr, {true, nullptr});
    const tivorna::sound noise = sound_of(r.noise);
    const double gain = tivorna::add_noise(y, {&noise, r.snr_db, r.noise_start});
    y.fast_error_bound =
        tivorna::mixed_error_bound(y, y.fast_error_bound, gain, tivorna::noise_peak(noise));
    const double speech_rms = tivorna::rms_level(sound_of(r.speech));
    const tivorna::output_scale scale = tivorna::apply_level_rule(y, rule, speech_rms);
    EXPECT_GT(tivorna::fast_recipe_error_units(y, {rule, speech_rms}, {scale.scale, 0}, nullptr),
              0.5);
    const tivorna::reverberation exact = convert(r, false), fast = convert(r, true);
    EXPECT_EQ(fast.samples, exact.samples);
    EXPECT_EQ(fast.early, exact.early);
    EXPECT_EQ(fast.noise_gain, exact.noise_gain);
  }
}

// Past 2^18 points of transform the fast arithmetic shares its passes among threads.
TEST(FastRecipe, TheSameBytesAtEveryThreadCount) {
  const recipe_case r{{random_samples(250000, 21, 3000), random_samples(250000, 22, 3000)},
                      {decaying_room(16000, 23, 200)},
                      {random_samples(40000, 24, 1000)},
                      5,
                      777,
                      true,
                      {.level = level_rule::speech}};
  const tivorna::reverberation one = convert(r, true, 1);
  for (const int threads : {2, 4, 15}) {
    const tivorna::reverberation more = convert(r, true, threads);
    EXPECT_EQ(more.samples, one.samples) << threads;
    EXPECT_EQ(more.early, one.early) << threads;
    EXPECT_EQ(more.noise_gain, one.noise_gain) << threads;
  }
}

class FastRecipeRuns : public test_support::tool_fixture {};

TEST_F(FastRecipeRuns, TheWholeRecipeTheSameBytesAtEveryJobCount) {
  const std::string h = put("h.raw", decaying_room(8000, 31, 100));
  const std::string noise = put("n.raw", random_samples(12000, 32, 2000));
  std::string list;
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i);
    put("s" + n + ".raw", random_samples(15000 + 6007 * std::size_t(i), unsigned(40 + i), 3000));
    list += path("s" + n + ".raw") + '\t' + h + '\t' + path("o" + n + ".raw") + "\t\t\t" +
            path("e" + n + ".raw") + '\n';
  }
  test_support::write_file(path("list.txt"), list);
  const std::vector<std::string> recipe = {"--fast", "--rate",         "16000", "--noise",
                                           noise,    "--snr",          "0:20",  "--seed",
                                           "7",      "--noise-offset", "random"};
  std::vector<std::string> output, early;
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i);
    std::vector<std::string> args = recipe;
    args.insert(args.end(), {"--early", path("e" + n + ".raw"), path("s" + n + ".raw"), h,
                             path("o" + n + ".raw")});
    const auto run = test_support::run_tool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    output.push_back(test_support::read_file(path("o" + n + ".raw")));
    early.push_back(test_support::read_file(path("e" + n + ".raw")));
  }
  for (const char* jobs : {"1", "4"}) {
    std::vector<std::string> args = recipe;
    args.insert(args.end(), {"--batch", path("list.txt"), "--jobs", jobs, "--no-progress"});
    const auto run = test_support::run_tool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    for (int i = 0; i < 5; ++i) {
      const std::string n = std::to_string(i);
      EXPECT_EQ(test_support::read_file(path("o" + n + ".raw")), output[std::size_t(i)]) << jobs;
      EXPECT_EQ(test_support::read_file(path("e" + n + ".raw")), early[std::size_t(i)]) << jobs;
    }
  }
}

}  // namespace

namespace {

// The early target's share of the scale, near the choice: where the exact mix's factor could lie
// on either side of the one at which the early target lowers the scale, there is no promise; on
// one side, the bound of the mix alone (lowered: the factor is the early target's, the same on
// both sides).
TEST(FastRecipe, TheEarlyTargetsChoiceNearItsThreshold) {
  tivorna::convolved_channels mix;
  mix.channels.push_back(std::vector<double>{1000.0, -400.0, 20.0});
  mix.frames = 3;
  mix.fast_error_bound = 1e-3;
  const tivorna::sample_scale by_peak = tivorna::peak_scale(1000.0);
  const auto early_of = [](double peak) {
    tivorna::convolved_channels early;
    early.channels.push_back(std::vector<double>{peak, 1.0, -2.0});
    early.frames = 3;
    return early;
  };
  const tivorna::fast_level level{level_rule::peak, 0};
  const auto units = [&](double early_peak) {
    const tivorna::convolved_channels early = early_of(early_peak);
    return tivorna::fast_recipe_error_units(mix, level, tivorna::scale_shared_with(by_peak, early),
                                            &early);
  };
  EXPECT_TRUE(std::isinf(units(32768.0 / 32.767)));  // the threshold is the fast factor itself
  EXPECT_TRUE(std::isinf(units(32768.0 / 32.767 * (1 + 5e-7))));  // within the bound's range
  EXPECT_LT(units(900.0), 0.5);                                   // not lowered on either side
  EXPECT_LT(units(1100.0), 0.5);                                  // lowered on both
  EXPECT_NEAR(units(1100.0), 1e-3 * 32767.0 / 1100.0, 1e-12);
}

}  // namespace
