// The scene's mixing stage against the conversion's one noise, the point kinds through a unit
// impulse, each ratio measured on the parts apart, and the parts' sum against the output.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <variant>
#include <vector>

#include "core/reverberate.h"
#include "random_samples.h"
#include "scenes/scene_window_stage.h"

namespace {

using test_support::random_samples;
using tivorna::drawn_noise;
using tivorna::noise_kind;
using tivorna::reverberation;
using tivorna::sample_format;
using tivorna::sound;

// Stricter than ==: zero and minus zero differ here, and a NaN equals itself when its bits match.
// It serves where two paths must compute the very same gain or scale.
bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The vector holds the samples of all the channels together, so its frames are its size divided by
// the channels: 400 samples at two channels are 200 frames.
sound sound_of(std::vector<std::int16_t> samples, int channels = 1, int rate = 16000) {
  sound s;
  s.channels = channels;
  s.rate = rate;
  s.samples = std::move(samples);
  return s;
}

// A decaying random response, as a room's.
sound room_response(std::size_t frames, unsigned seed, int channels = 1) {
  std::vector<std::int16_t> h = random_samples(frames * std::size_t(channels), seed, 8000);
  // For one channel of 900 frames the decay constant is 900 / 6 + 1 = 151 frames, so the last
  // frame is down to about 0.003 of the first. The added 1 keeps the divisor above zero for
  // responses shorter than 6 frames.
  for (std::size_t i = 0; i < h.size(); ++i)
    h[i] = std::int16_t(double(h[i]) * std::exp(-double(i % frames) / double(frames / 6 + 1)));
  return sound_of(std::move(h), channels);
}

// Builds a row by hand, without any draws, so a test can fix each value. The row only borrows the
// noise and the response: both sounds must live until the conversion is done. The defaults for
// start and response suit a plain background noise.
drawn_noise noise_row(noise_kind kind, const sound* samples, double snr, std::size_t offset,
                      std::size_t start = 0, const sound* response = nullptr) {
  drawn_noise n;
  n.kind = kind;
  n.samples = samples;
  n.snr_db = snr;
  n.offset = offset;
  n.start = start;
  n.response_samples = response;
  // A name is set only together with the samples, so a row either has both or has neither.
  if (response != nullptr) n.response = "r";
  return n;
}

// Keeps what one run leaves behind: the conversion's own result, what the stage wrote, and the
// rows.
struct converted {
  reverberation r;
  std::optional<tivorna::written_samples> output;
  std::optional<tivorna::written_parts> parts;
  // The rows after the conversion, with the gains filled in.
  std::vector<drawn_noise> scene;
};

// Takes the scene by value because the conversion fills in the gains of its rows. The caller's
// vector stays as it was, and the filled one comes back in the result.
converted convert_scene(const sound& speech, const sound& response, std::vector<drawn_noise> scene,
                        const tivorna::scene_mix& mix, tivorna::scene_outputs outputs,
                        tivorna::level_rule rule) {
  tivorna::scene_window_stage stage(scene, mix, outputs);
  tivorna::augmentation extras;
  // The extras hold only a pointer, so the stage and the scene it was built on must both be alive
  // while reverberate runs.
  extras.stage = &stage;
  tivorna::conversion_settings settings;
  settings.level = rule;
  auto result = tivorna::reverberate(speech, response, settings, nullptr, extras);
  // An ASSERT can't be used in a function that returns a value. If the conversion failed, the
  // std::get below throws, which still fails the test.
  EXPECT_TRUE(std::holds_alternative<reverberation>(result));
  // Members in braces are evaluated from left to right, so the stage's output and parts are read
  // before the scene is moved away.
  return {std::get<reverberation>(std::move(result)), stage.output(), stage.parts(),
          std::move(scene)};
}

// Throws when the samples were written in another format. The reference points into the argument,
// which has to outlive it.
const std::vector<std::int16_t>& s16(const tivorna::written_samples& w) {
  return std::get<std::vector<std::int16_t>>(w);
}

// Runs each case twice, once with the conversion's own single noise and once with a scene of one
// row, and wants equal samples, gain and scale. The cases vary mono and stereo, both level rules,
// and the place in the noise where it begins.
TEST(SceneStage, OneBackgroundNoiseGivesTheConversionsNoiseBytes) {
  const sound response = room_response(900, 3);
  const sound stereo_response = room_response(700, 4, 2);
  const sound noise = sound_of(random_samples(5000, 5, 9000));
  const sound stereo_noise = sound_of(random_samples(2 * 3001, 6, 9000), 2);
  struct cased {
    const sound* response;
    const sound* noise;
    double snr;
    std::size_t start;
    tivorna::level_rule rule;
  };
  // A start of 4999 in the 5000-frame noise leaves one frame before its end, and 2999 of 3001
  // leaves two, so equal bytes also show that both paths go on past the end of a noise in the same
  // way.
  const cased table[] = {
      {&response, &noise, 5.0, 1234, tivorna::level_rule::peak},
      {&response, &noise, -7.3, 4999, tivorna::level_rule::speech},
      {&stereo_response, &noise, 12.0, 0, tivorna::level_rule::peak},
      {&stereo_response, &stereo_noise, 0.5, 2999, tivorna::level_rule::speech},
  };
  const sound speech = sound_of(random_samples(12000, 7));
  for (const cased& c : table) {
    tivorna::augmentation plain;
    plain.noise = c.noise;
    plain.snr_db = c.snr;
    plain.noise_start = c.start;
    tivorna::conversion_settings settings;
    settings.level = c.rule;
    const auto today = std::get<reverberation>(
        tivorna::reverberate(speech, *c.response, settings, nullptr, plain));
    // With snr_reference::each the second value of the mix, the ratio for the total, plays no
    // part. The third is the longest foreground piece in seconds, which a background row doesn't
    // use either.
    const converted scene = convert_scene(
        speech, *c.response, {noise_row(noise_kind::background, c.noise, c.snr, c.start)},
        {tivorna::snr_reference::each, 0, 2, 16000}, {}, c.rule);
    EXPECT_EQ(scene.r.samples, today.samples) << c.snr;
    EXPECT_TRUE(same_bits(scene.scene[0].gain, today.noise_gain));
    EXPECT_TRUE(same_bits(scene.r.scale, today.scale));
  }
}

// The same through the draws: the scene's drawn ratio and offset given to the one noise.
TEST(SceneStage, OneDrawnBackgroundNoiseGivesTheConversionsNoiseBytes) {
  const auto list =
      std::get<tivorna::noise_list>(tivorna::parse_noise_list("hum\thum.wav\tbackground\n", "n"));
  const sound speech = sound_of(random_samples(10000, 61));
  const sound response = room_response(600, 62);
  const sound noise = sound_of(random_samples(4321, 63, 10000));
  const tivorna::scene_sources sources{&list, [&](std::size_t) { return &noise; }, {}};
  tivorna::scene_recipe recipe;
  // The count keeps its default, and the assertion after the draw confirms that this means one
  // noise.
  recipe.background_snr = {-5, 15};
  for (const char* path : {"a.wav", "b.wav", "c.wav"}) {
    tivorna::seeded_draws draws(99, path);
    std::vector<drawn_noise> scene = tivorna::draw_scene(draws, recipe, sources, 10000, 16000);
    ASSERT_EQ(scene.size(), 1u);
    tivorna::augmentation plain;
    plain.noise = &noise;
    plain.snr_db = scene[0].snr_db;
    // Ratio and offset are the two drawn values that the single noise needs. Its start in the
    // output is not among them, as a background noise begins at frame 0.
    plain.noise_start = scene[0].offset;
    const auto today =
        std::get<reverberation>(tivorna::reverberate(speech, response, {}, nullptr, plain));
    // The scene is copied here, so the gains are found in c.scene and not in the local rows.
    const converted c = convert_scene(speech, response, scene, {}, {}, tivorna::level_rule::peak);
    EXPECT_EQ(c.r.samples, today.samples) << path;
    EXPECT_TRUE(same_bits(c.scene[0].gain, today.noise_gain)) << path;
  }
}

TEST(SceneStage, APointNoiseThroughAUnitImpulseIsThePlainNoise) {
  const sound speech = sound_of(random_samples(9000, 11));
  const sound response = room_response(500, 12);
  const sound noise = sound_of(random_samples(6000, 13, 12000));
  // One sample of value 1 leaves the noise as it is. A response's samples act as plain factors,
  // not as fractions of full scale, which is why the tap of -2 further down doubles the noise and
  // turns its sign.
  const sound impulse = sound_of({1});
  // A tenth of a second makes pieces of 1600 frames. The foreground row starts at 8500 of 9000, so
  // only its first 500 frames reach the output.
  const tivorna::scene_mix mix{tivorna::snr_reference::each, 0, 0.1, 16000};
  const converted plain = convert_scene(speech, response,
                                        {noise_row(noise_kind::background, &noise, 3, 777),
                                         noise_row(noise_kind::foreground, &noise, -2, 100, 8500)},
                                        mix, {}, tivorna::level_rule::peak);
  const converted point =
      convert_scene(speech, response,
                    {noise_row(noise_kind::point_background, &noise, 3, 777, 0, &impulse),
                     noise_row(noise_kind::point_foreground, &noise, -2, 100, 8500, &impulse)},
                    mix, {}, tivorna::level_rule::peak);
  // Both rows differ in kind alone between the two runs, so equal samples mean the path through a
  // response adds neither delay nor rounding of its own.
  EXPECT_EQ(point.r.samples, plain.r.samples);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_TRUE(same_bits(point.scene[i].gain, plain.scene[i].gain)) << i;
  // A delayed, scaled tap is the noise shifted and scaled: its propagation delay stays.
  const sound tap = sound_of({0, 0, 0, -2});
  const converted shifted = convert_scene(
      speech, response, {noise_row(noise_kind::point_foreground, &noise, -2, 0, 8500, &tap)}, mix,
      {sample_format::f32, true}, tivorna::level_rule::peak);
  const auto& part = std::get<std::vector<float>>(shifted.parts->noise);
  const auto& n = std::get<std::vector<std::int16_t>>(noise.samples);
  // The factor from a noise's sample to the float part: its own gain, then the scale shared by the
  // whole output, then the division that maps 16-bit full scale to 1.
  const double g = shifted.scene[0].gain * shifted.r.scale / 32768;
  // The tap sits at index 3, so frames 8500 to 8502 are silent and frame 8503 holds the noise's
  // first sample. The last one checked, 8999, holds sample 496.
  for (std::size_t k = 8500; k < 9000; ++k)
    EXPECT_NEAR(part[k], k < 8503 ? 0.0 : g * -2 * n[k - 8503], 1e-6) << k;
}

// The range must lie inside the vector and the count must be above zero.
double mean_square(const std::vector<float>& v, std::size_t first, std::size_t count) {
  double sum = 0;
  for (std::size_t i = first; i < first + count; ++i) sum += double(v[i]) * double(v[i]);
  return sum / double(count);
}

// A scene of every kind, with a foreground piece that runs past the output's end.
struct kinds_fixture {
  sound speech = sound_of(random_samples(16000, 21));
  sound response = room_response(1200, 22);
  sound other_response = room_response(800, 23);
  sound hum = sound_of(random_samples(7000, 24, 3000));
  sound door = sound_of(random_samples(9000, 25, 15000));
  // The total ratio of 4 comes into play only when a test switches the mix to total.
  tivorna::scene_mix mix{tivorna::snr_reference::each, 4, 0.25, 16000};  // pieces of 4000

  // Makes new rows at each call, pointing at this fixture's own sounds, so the fixture has to
  // outlive them.
  std::vector<drawn_noise> scene() const {
    return {noise_row(noise_kind::background, &hum, 10, 6000),
            noise_row(noise_kind::foreground, &door, 3, 5000, 2000),
            noise_row(noise_kind::point_background, &hum, 15, 17, 0, &other_response),
            noise_row(noise_kind::point_foreground, &door, -4, 0, 14500, &other_response)};
  }
  // Where noise i covers the output: its start and count.
  static std::pair<std::size_t, std::size_t> span(std::size_t i) {
    // Background kinds cover the whole output. The first foreground piece takes its full 4000
    // frames from 2000, the second starts at 14500 and is cut at 16000, which leaves 1500.
    const std::pair<std::size_t, std::size_t> spans[] = {
        {0, 16000}, {2000, 4000}, {0, 16000}, {14500, 1500}};
    return spans[i];
  }
};

TEST(SceneStage, EachNoiseMeetsItsRatioOnTheFloatParts) {
  const kinds_fixture f;
  const auto all = f.scene();
  // The parts are written as floats so that cutting to whole numbers does not disturb the measured
  // ratios.
  const converted whole = convert_scene(f.speech, f.response, all, f.mix,
                                        {sample_format::f32, true}, tivorna::level_rule::peak);
  for (std::size_t i = 0; i < all.size(); ++i) {
    // With each, a noise's gain does not depend on the others: alone it is the same.
    const converted alone = convert_scene(f.speech, f.response, {all[i]}, f.mix,
                                          {sample_format::f32, true}, tivorna::level_rule::peak);
    // Exact equality is meant: the gain comes from the speech and this noise only, and the other
    // rows take no part in it.
    EXPECT_EQ(alone.scene[0].gain, whole.scene[i].gain) << i;
    const auto& speech = std::get<std::vector<float>>(alone.parts->reverberant);
    const auto& noise = std::get<std::vector<float>>(alone.parts->noise);
    const auto [start, count] = kinds_fixture::span(i);
    // The speech is measured over the whole output but the noise only over its own span. Counting
    // the silence around a foreground piece would make it look quieter than its ratio: for the
    // last noise, 1500 of 16000 frames. The scale is common to both parts and cancels.
    const double snr =
        10 * std::log10(mean_square(speech, 0, speech.size()) / mean_square(noise, start, count));
    EXPECT_NEAR(snr, all[i].snr_db, 0.01) << i;
  }
}

TEST(SceneStage, TheSumMeetsTheTotalRatioAndKeepsTheRelativeOnes) {
  kinds_fixture f;
  f.mix.of = tivorna::snr_reference::total;
  f.mix.total_snr_db = 4;
  const converted total = convert_scene(f.speech, f.response, f.scene(), f.mix,
                                        {sample_format::f32, true}, tivorna::level_rule::speech);
  const auto& speech = std::get<std::vector<float>>(total.parts->reverberant);
  const auto& noise = std::get<std::vector<float>>(total.parts->noise);
  // Here the summed noise is measured over the whole output, including frames where only the
  // background kinds sound, unlike the spans used for single noises.
  EXPECT_NEAR(
      10 * std::log10(mean_square(speech, 0, speech.size()) / mean_square(noise, 0, noise.size())),
      4.0, 0.01);
  // Only the reference changes between the two runs, so the rows and the level rule can't account
  // for a difference in the gains.
  f.mix.of = tivorna::snr_reference::each;
  const converted each = convert_scene(f.speech, f.response, f.scene(), f.mix,
                                       {sample_format::f32, true}, tivorna::level_rule::speech);
  // Each pair of noises keeps the ratio of its gains from each: one factor scales them all.
  for (std::size_t i = 1; i < total.scene.size(); ++i)
    EXPECT_NEAR(total.scene[i].gain / total.scene[0].gain, each.scene[i].gain / each.scene[0].gain,
                1e-12 * each.scene[i].gain / each.scene[0].gain);
}

// T has to be the type the format stores, int16_t for s16 and int32_t for s24, or std::get throws.
template <class T>
void expect_parts_sum_to_output(const converted& c) {
  const auto& out = std::get<std::vector<T>>(*c.output);
  const auto& speech = std::get<std::vector<T>>(c.parts->reverberant);
  const auto& noise = std::get<std::vector<T>>(c.parts->noise);
  ASSERT_EQ(out.size(), speech.size());
  ASSERT_EQ(out.size(), noise.size());
  // Counts the differences -1, 0 and 1 at the indexes 0, 1 and 2.
  int within[3] = {0, 0, 0};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const long d = long(out[i]) - long(speech[i]) - long(noise[i]);
    // This must stay ahead of the count, since a difference of 2 would index past the array. A
    // failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_LE(std::labs(d), 1) << i;
    ++within[d + 1];
  }
  // The truncations do differ somewhere, or the test proves nothing.
  EXPECT_GT(within[0] + within[2], 0);
}

TEST(SceneStage, OutputLessItsPartsIsWithinOneStep) {
  const kinds_fixture f;
  for (const auto rule : {tivorna::level_rule::peak, tivorna::level_rule::speech}) {
    const converted c16 =
        convert_scene(f.speech, f.response, f.scene(), f.mix, {sample_format::s16, true}, rule);
    // At 16 bits the stage's output and the conversion's own samples are the same signal, so they
    // must match exactly.
    EXPECT_EQ(s16(*c16.output), c16.r.samples);
    expect_parts_sum_to_output<std::int16_t>(c16);
    const converted c24 =
        convert_scene(f.speech, f.response, f.scene(), f.mix, {sample_format::s24, true}, rule);
    expect_parts_sum_to_output<std::int32_t>(c24);
  }
}

TEST(SceneStage, KeepWithinOneMovesOnlyTheNoiseAndOnlyWhereNeeded) {
  // Output less speech less noise gives 2, -2, -4, 2 and -1. The first three noises move just far
  // enough to bring the difference to one, so 5 becomes 6, 0 becomes -1 and -3 becomes -6. The
  // fourth would need 32768, which 16 bits can't hold, and stays. The fifth is within one already.
  tivorna::written_samples noise = std::vector<std::int16_t>{5, 0, -3, 32767, 4};
  tivorna::keep_within_one(std::vector<std::int16_t>{7, 0, -7, 32767, 4},
                           std::vector<std::int16_t>{0, 2, 0, -2, 1}, noise);
  EXPECT_EQ(s16(noise), (std::vector<std::int16_t>{6, -1, -6, 32767, 4}));
}

TEST(SceneStage, PartsThatWouldPassFullScaleLowerTheSharedScale) {
  // The noise the speech's opposite: the output is nearly silent, each part loud.
  const sound speech = sound_of(random_samples(3000, 31));
  const sound impulse = sound_of({1});
  std::vector<std::int16_t> opposite = std::get<std::vector<std::int16_t>>(speech.samples);
  for (auto& s : opposite) s = std::int16_t(-s);
  // One frame is set off by 500 so that the sum keeps a peak for the peak rule to scale; with an
  // exact opposite there would be next to nothing left.
  opposite[10] = std::int16_t(opposite[10] + 500);
  const sound noise = sound_of(opposite);
  const converted c =
      convert_scene(speech, impulse, {noise_row(noise_kind::background, &noise, 0, 0)},
                    {tivorna::snr_reference::each, 0, 2, 16000}, {sample_format::s16, true},
                    tivorna::level_rule::peak);
  // Bringing a remainder of around 500 up to full scale would multiply both loud parts by about
  // 65, far beyond 16 bits, so the scale shared by output and parts has to come down a long way.
  EXPECT_GT(c.r.early_lowered_db, 20.0);
  int loudest = 0;
  for (const auto* part : {&c.parts->reverberant, &c.parts->noise})
    for (const std::int16_t s : s16(*part)) loudest = std::max(loudest, std::abs(int(s)));
  // The louder part lands exactly on full scale, which shows the scale was lowered no further than
  // needed.
  EXPECT_EQ(loudest, 32767);
  expect_parts_sum_to_output<std::int16_t>(c);
}

TEST(SceneStage, ANoiseOfTheWrongChannelsIsRefusedWithItsPath) {
  const sound speech = sound_of(random_samples(1000, 41));
  const sound response = room_response(100, 42);
  const sound stereo_noise = sound_of(random_samples(400, 43), 2);
  std::vector<drawn_noise> scene{noise_row(noise_kind::background, &stereo_noise, 0, 0)};
  // noise_row sets no path, and the refusal is expected to name one.
  scene[0].path = "noise.wav";
  tivorna::scene_window_stage stage(scene, {}, {});
  tivorna::augmentation extras;
  extras.stage = &stage;
  // Calls reverberate directly because convert_scene expects a success and would throw on the
  // failure wanted here.
  const auto result = tivorna::reverberate(speech, response, {}, nullptr, extras);
  ASSERT_TRUE(std::holds_alternative<tivorna::failure>(result));
  const auto& f = std::get<tivorna::failure>(result);
  EXPECT_EQ(f.kind, tivorna::failure_kind::channel_mismatch);
  EXPECT_EQ(f.path, "noise.wav");
}

}  // namespace
