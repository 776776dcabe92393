// The 24-bit and float forms against the 16-bit run's scaled values, and their files' bytes.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "core/reverberate.h"
#include "io/wide_samples.h"
#include "random_samples.h"
#include "scenes/scene_window_stage.h"

namespace {

using test_support::random_samples;
using tivorna::sample_format;
using tivorna::sound;

sound sound_of(std::vector<std::int16_t> samples, int channels = 1) {
  sound s;
  s.channels = channels;
  s.rate = 16000;
  s.samples = std::move(samples);
  return s;
}

// A conversion's result with its output and early target in the format asked for; r keeps the
// 16-bit samples made beside them.
struct formatted {
  tivorna::reverberation r;
  tivorna::written_samples output;
  tivorna::written_samples early;
};

formatted convert_as(const sound& speech, const sound& response, sample_format format,
                     tivorna::level_rule rule) {
  std::vector<tivorna::drawn_noise> none;
  // The stage makes the wide forms during the conversion. extras holds a mere pointer to it, so it
  // has to live until reverberate returns.
  tivorna::scene_window_stage stage(none, {}, {format, false});
  tivorna::augmentation extras;
  extras.stage = &stage;
  extras.early = true;
  extras.rate = 16000;
  tivorna::conversion_settings settings;
  settings.level = rule;
  auto r = std::get<tivorna::reverberation>(
      tivorna::reverberate(speech, response, settings, nullptr, extras));
  // r is moved into f first, so the fallbacks below must read f.r and not the emptied r.
  formatted f{std::move(r), {}, {}};
  // Without a wide form from the stage, the 16-bit samples stand in. The samples are copied, as
  // the stage ends with this function.
  f.output = stage.output() ? *stage.output() : tivorna::written_samples(f.r.samples);
  f.early = stage.early() ? *stage.early() : tivorna::written_samples(f.r.early);
  return f;
}

// s16 = trunc(x) for the scaled value x. By a peak, s24 = trunc(x * 8388607 / 32767) up to
// a rounding, so s24 * 32767 / 8388607 lies within one 16-bit step (and a 24-bit one's share)
// of s16 on its side of zero; by a gain, s24 = trunc(256 x), whose truncation by 256 is s16.
// f32 = x / 32768 to a float's 24 bits, within 2^-9 of x: f32 * 32768 within a step plus that.
void expect_against_sixteen_bits(const std::vector<std::int16_t>& s16,
                                 const tivorna::written_samples& wide, sample_format format,
                                 const tivorna::sample_scale& scale) {
  if (format == sample_format::s24) {
    const auto& s24 = std::get<std::vector<std::int32_t>>(wide);
    ASSERT_EQ(s24.size(), s16.size());
    for (std::size_t i = 0; i < s16.size(); ++i) {
      if (scale.by_gain) {
        // Integer division cuts toward zero as the samples do. For x = -3.7, s24 = trunc(-947.2) =
        // -947, and -947 / 256 = -3 = trunc(x); a right shift would give -4.
        ASSERT_EQ(s24[i] / 256, s16[i]) << i;
      } else {
        // Back in 16-bit units. A sample 3 beside a peak of 9 has s24 = 2796202, which gives
        // 10922.33 against an s16 of 10922.
        const double back = double(s24[i]) * 32767.0 / 8388607.0;
        ASSERT_LT(std::fabs(back - s16[i]), 1.0 + 32767.0 / 8388607.0) << i;
        // The 16-bit value was cut toward zero, so it may not exceed the wide one in size by more
        // than a 24-bit step, about 0.0039. The 1e-9 leaves room for rounding in double.
        ASSERT_LE(std::fabs(double(s16[i])), std::fabs(back) + 32767.0 / 8388607.0 + 1e-9) << i;
      }
    }
    return;
  }
  const auto& f32 = std::get<std::vector<float>>(wide);
  ASSERT_EQ(f32.size(), s16.size());
  for (std::size_t i = 0; i < s16.size(); ++i) {
    // Scaling by a power of two is exact in double, so the float's own rounding is the sole error
    // here.
    const double x = double(f32[i]) * 32768.0;
    ASSERT_LT(std::fabs(x - s16[i]), 1.0 + 0x1p-9) << i;
    ASSERT_LE(std::fabs(double(s16[i])), std::fabs(x) + 0x1p-9) << i;
  }
}

TEST(SampleFormats, WideFormsFollowTheSixteenBitRunsScaledValues) {
  const sound speech = sound_of(random_samples(2 * 6000, 51), 2);
  std::vector<std::int16_t> h = random_samples(700, 52, 9000);
  h[40] = 30000;
  const sound response = sound_of(h);
  for (const auto rule : {tivorna::level_rule::peak, tivorna::level_rule::speech}) {
    // Converted once for each rule, as the reference for both wide formats.
    const formatted sixteen = convert_as(speech, response, sample_format::s16, rule);
    for (const auto format : {sample_format::s24, sample_format::f32}) {
      const formatted wide = convert_as(speech, response, format, rule);
      // The 16-bit samples the conversion makes beside them are today's.
      EXPECT_EQ(wide.r.samples, sixteen.r.samples);
      // One scale serves the output and the early target, and its by_gain picks the bound that the
      // s24 check uses.
      const tivorna::sample_scale& scale = sixteen.r.written_scale;
      expect_against_sixteen_bits(sixteen.r.samples, wide.output, format, scale);
      expect_against_sixteen_bits(sixteen.r.early, wide.early, format, scale);
    }
  }
}

TEST(SampleFormats, ThePeakRuleGivesEachFormatsLargestSample) {
  const sound speech = sound_of({3, -9, 4, 1});
  // A single sample of 1 leaves the speech unchanged by the convolution, so its peak is the -9.
  const sound response = sound_of({1});
  const formatted s24 = convert_as(speech, response, sample_format::s24, tivorna::level_rule::peak);
  // The peak goes to -8388607 and the rest follows, cut toward zero: 3 * 8388607 / 9 = 2796202.33,
  // and 4 * 8388607 / 9 = 3728269.78 becomes 3728269, not 3728270.
  EXPECT_EQ(std::get<std::vector<std::int32_t>>(s24.output),
            (std::vector<std::int32_t>{2796202, -8388607, 3728269, 932067}));
  const formatted f32 = convert_as(speech, response, sample_format::f32, tivorna::level_rule::peak);
  // The float peak is that of the 16-bit form, 32767 / 32768 and not 1. A float holds this
  // exactly, so equality is right.
  EXPECT_EQ(std::get<std::vector<float>>(f32.output)[1], -32767.0f / 32768.0f);
}

TEST(SampleFormats, WhatEachContainerHolds) {
  using tivorna::container;
  EXPECT_TRUE(tivorna::holds_format(container::raw, sample_format::f32));
  EXPECT_TRUE(tivorna::holds_format(container::wav, sample_format::f32));
  EXPECT_TRUE(tivorna::holds_format(container::flac, sample_format::s24));
  EXPECT_FALSE(tivorna::holds_format(container::flac, sample_format::f32));
  // The container "other" takes not even 16-bit samples.
  EXPECT_FALSE(tivorna::holds_format(container::other, sample_format::s16));
  for (const char* word : {"s16", "s24", "f32"})
    EXPECT_EQ(tivorna::sample_format_word(*tivorna::sample_format_named(word)), word);
  // The words are matched with their case.
  EXPECT_FALSE(tivorna::sample_format_named("S16"));
}

// A file of the test's own, removed at the end.
struct temporary_file {
  std::string path;
  explicit temporary_file(const char* suffix) {
    // An array and not a pointer to the literal, because mkstemp writes the chosen name over the
    // X's.
    char name[] = "/tmp/tivorna-format-XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    // mkstemp also creates the file, but the tests use the name with the suffix added, so the bare
    // one is removed at once.
    unlink(name);
    path = std::string(name) + suffix;
  }
  ~temporary_file() { std::remove(path.c_str()); }
  std::string bytes() const {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string b;
    // An int, so that the byte 0xff, which the raw samples do contain, is not taken for EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(char(c));
    std::fclose(f);
    return b;
  }
};

TEST(WideFiles, RawBytesAreLittleEndianFrameByFrame) {
  temporary_file s24(".raw");
  std::FILE* out = std::fopen(s24.path.c_str(), "wb");
  // The first channel is 1, -8388607 and the second 8388607, -1. The file takes them by frames: 1,
  // 8388607, then -8388607, -1.
  const std::vector<std::int32_t> planar{1, -8388607, 8388607, -1};  // two channels, two frames
  ASSERT_TRUE(tivorna::write_raw_s24(out, 2, 2, planar.data()));
  // Closed before the bytes are read back, as buffered ones would be missing from the file.
  std::fclose(out);
  // Three bytes a sample, lowest first: -8388607 is 0x800001 and gives 01 00 80. The length 12 is
  // passed because the text holds zero bytes, which would end it early.
  EXPECT_EQ(s24.bytes(), std::string("\x01\x00\x00\xff\xff\x7f\x01\x00\x80\xff\xff\xff", 12));
  temporary_file f32(".raw");
  out = std::fopen(f32.path.c_str(), "wb");
  const std::vector<float> floats{1.0f, -0.5f};
  ASSERT_TRUE(tivorna::write_raw_f32(out, 1, 2, floats.data()));
  std::fclose(out);
  // 1.0f is 0x3f800000 and -0.5f is 0xbf000000, lowest byte first.
  EXPECT_EQ(f32.bytes(), std::string("\x00\x00\x80\x3f\x00\x00\x00\xbf", 8));
}

// Read back through libsndfile: the same values, every frame.
TEST(WideFiles, AudioFilesHoldTheSamplesExactly) {
  const std::vector<std::int32_t> s24{0, 8388607, -8388607, 12345, -1, 7};  // 2 channels
  // 1.5 and -2 lie beyond full scale and must come back unclipped.
  const std::vector<float> f32{0.0f, 1.5f, -0.999969f, 1e-7f, -2.0f, 0.25f};
  for (const auto kind : {tivorna::container::wav, tivorna::container::flac}) {
    temporary_file file(kind == tivorna::container::wav ? ".wav" : ".flac");
    std::FILE* out = std::fopen(file.path.c_str(), "wb");
    // An empty string means success. The writer leaves the stream open, and the test closes it.
    ASSERT_EQ(tivorna::write_audio_s24(out, kind, 16000, 2, 3, s24.data()), "");
    std::fclose(out);
    SF_INFO info{};
    SNDFILE* in = sf_open(file.path.c_str(), SFM_READ, &info);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
    std::vector<int> back(6);
    // sf_readf_int counts frames, not samples: 3 frames of 2 channels fill the 6 places.
    EXPECT_EQ(sf_readf_int(in, back.data(), 3), 3);
    sf_close(in);
    // libsndfile puts a 24-bit sample in the top bits of an int, hence the division by 256. It
    // reads frame by frame while the source holds one channel after the other: 12345, at index 3,
    // comes back at index 1.
    for (std::size_t f = 0; f < 3; ++f)
      for (std::size_t c = 0; c < 2; ++c) EXPECT_EQ(back[f * 2 + c] / 256, s24[c * 3 + f]);
  }
  temporary_file wav(".wav");
  std::FILE* out = std::fopen(wav.path.c_str(), "wb");
  ASSERT_EQ(tivorna::write_audio_f32(out, tivorna::container::wav, 16000, 2, 3, f32.data()), "");
  std::fclose(out);
  SF_INFO info{};
  SNDFILE* in = sf_open(wav.path.c_str(), SFM_READ, &info);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
  std::vector<float> back(6);
  EXPECT_EQ(sf_readf_float(in, back.data(), 3), 3);
  sf_close(in);
  for (std::size_t f = 0; f < 3; ++f)
    for (std::size_t c = 0; c < 2; ++c) EXPECT_EQ(back[f * 2 + c], f32[c * 3 + f]);
  temporary_file flac(".flac");
  out = std::fopen(flac.path.c_str(), "wb");
  // FLAC stores integer samples, so the float form must be refused with words.
  EXPECT_NE(tivorna::write_audio_f32(out, tivorna::container::flac, 16000, 2, 3, f32.data()), "");
  std::fclose(out);
}

}  // namespace
