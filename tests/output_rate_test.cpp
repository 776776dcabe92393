// --output-rate on a corpus of speech at mixed rates: every output at the rate asked, and each
// the same, to the bit, as the speech brought to that rate by soxr_oneshot called here (at the
// settings --resample documents) and then converted, with the response and noise resampled as
// --resample brings them.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <soxr.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "audio_support.h"
#include "core/resample.h"
#include "core/reverberate.h"
#include "random_samples.h"
#include "run_tool.h"
#include "tool_fixture.h"

namespace {

using samples = std::vector<std::int16_t>;
using test_support::noise_samples;
using test_support::read_audio;
using test_support::run_tool;

class OutputRate : public test_support::tool_fixture {};

// Gives the expected speech without going through the tool's own resampler. Samples keep their
// 16-bit scale as doubles, and one channel is converted at a time. Only the length to keep comes
// from the library under test.
std::vector<double> soxr_channel(const samples& in, int from, int to) {
  const std::size_t count = tivorna::resampled_frames(in.size(), from, to);
  std::vector<double> input(in.begin(), in.end());
  // The spare 1000 frames let soxr deliver everything it has; the result is then cut to the
  // expected count.
  std::vector<double> output(count + 1000, 0.0);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  const soxr_quality_spec_t quality =
      soxr_quality_spec(SOXR_VHQ | SOXR_LINEAR_PHASE, SOXR_DOUBLE_PRECISION);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  std::size_t done = 0;
  // soxr returns a null error on success. The null after the input length declines the count of
  // input frames consumed.
  EXPECT_EQ(soxr_oneshot(double(from), double(to), 1, input.data(), input.size(), nullptr,
                         output.data(), output.size(), &done, &io, &quality, &runtime),
            nullptr);
  // With fewer frames than this, the result would end in the zeros the buffer was filled with.
  EXPECT_GE(done, count);
  output.resize(count);
  return output;
}

// Channels are laid one after another, not interleaved as in the audio files, and must be of equal
// length.
tivorna::sound sound_of(const std::vector<samples>& channels, int rate) {
  tivorna::sound s;
  s.channels = int(channels.size());
  s.rate = rate;
  samples all;
  for (const samples& c : channels) all.insert(all.end(), c.begin(), c.end());
  s.samples = all;
  return s;
}

// If resampling fails, std::get throws and ends the test, so no caller goes on with an empty
// sound.
tivorna::sound resampled(const tivorna::sound& s, int to) {
  auto r = tivorna::resample(s, to);
  EXPECT_TRUE(std::holds_alternative<tivorna::sound>(r));
  return std::get<tivorna::sound>(r);
}

struct utterance {
  std::string name;
  int rate;
  std::vector<samples> channels;
};

TEST_F(OutputRate, AMixedCorpusComesOutAtOneRateAsSpeechResampledFirst) {
  const int to = 16000;
  samples h = noise_samples(2400, 5, 3000);
  // A dominant tap gives the response a known direct path, checked in the report after resampling.
  h[90] = 25000;
  const samples n = noise_samples(9000, 6, 8000);
  test_support::write_audio(path("h.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, h);
  test_support::write_audio(path("n.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, n);
  // One entry is already at the target rate, one comes down from 22050 Hz, and one goes up from
  // 8000 Hz with two channels.
  const std::vector<utterance> corpus = {
      {"a", 16000, {noise_samples(5000, 1, 12000)}},
      {"b", 22050, {noise_samples(7000, 2, 12000)}},
      {"c", 8000, {noise_samples(3000, 3, 9000), noise_samples(3000, 4, 9000)}},
  };
  std::string list;
  for (const utterance& u : corpus) {
    test_support::write_audio(path(u.name + ".wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, u.rate,
                              int(u.channels.size()), test_support::interleave(u.channels));
    list += path(u.name + ".wav") + "\t" + path("h.wav") + "\t" + path(u.name + "_out.wav") + "\t" +
            path("n.wav") + "\t10\n";
  }
  test_support::write_file(path("list.tsv"), list);
  // Two jobs may finish in either order, but the report is read below as one row per line in list
  // order.
  const auto run = run_tool({"--output-rate", "16000", "--noise-offset", "0.01", "--report",
                             path("report.tsv"), "--batch", path("list.tsv"), "--jobs", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream report(test_support::read_file(path("report.tsv")));
  std::string row;
  std::getline(report, row);  // the header

  const tivorna::sound h16 = resampled(sound_of({h}, 48000), to);
  const tivorna::sound n16 = resampled(sound_of({n}, 44100), to);
  for (const utterance& u : corpus) {
    SCOPED_TRACE(u.name);
    tivorna::sound speech;
    speech.channels = int(u.channels.size());
    speech.rate = to;
    std::vector<double> values;
    for (const samples& c : u.channels) {
      const std::vector<double> r =
          u.rate == to ? std::vector<double>(c.begin(), c.end()) : soxr_channel(c, u.rate, to);
      values.insert(values.end(), r.begin(), r.end());
    }
    // Speech already at the target rate stays as 16-bit samples, since it must not pass through a
    // resampler. Taking channel 0 alone is enough because the one 16000 Hz entry is mono; a second
    // channel there would need the rest copied too.
    if (u.rate == to)
      speech.samples = u.channels[0];
    else
      speech.samples = values;
    tivorna::augmentation extras;
    // Held by pointer, so n16 must outlive the call to reverberate.
    extras.noise = &n16;
    extras.snr_db = 10;
    extras.noise_start = 160;  // round(0.01 s x 16 kHz)
    extras.rate = to;
    const std::size_t frames = speech.frames();
    auto made = tivorna::reverberate(speech, h16, {}, nullptr, extras);
    ASSERT_TRUE(std::holds_alternative<tivorna::reverberation>(made));
    const auto& r = std::get<tivorna::reverberation>(made);
    const test_support::audio_contents out = read_audio(path(u.name + "_out.wav"));
    EXPECT_EQ(out.rate, to);
    ASSERT_EQ(out.channels, r.channels);
    ASSERT_EQ(out.frames.size(), frames * std::size_t(r.channels));
    // The file is interleaved while r.samples holds whole channels in turn: channel c runs from c
    // x frames up to (c + 1) x frames. The comparison is exact, with no tolerance.
    for (int c = 0; c < r.channels; ++c)
      EXPECT_EQ(test_support::channel_of(out.frames, r.channels, c),
                samples(r.samples.begin() + std::ptrdiff_t(c * frames),
                        r.samples.begin() + std::ptrdiff_t((c + 1) * frames)));
    // The report's offsets are at the output's rate.
    ASSERT_TRUE(std::getline(report, row));
    std::istringstream fields(row);
    std::vector<std::string> field;
    for (std::string f; std::getline(fields, f, '\t');) field.push_back(f);
    ASSERT_GE(field.size(), 7u);
    // Columns count from 0: column 4 holds the noise's start and column 6 the direct path, both in
    // samples.
    EXPECT_EQ(field[4], "160");
    EXPECT_EQ(field[6], std::to_string(r.direct_path));
    // 90 x 16000 / 48000 = 30.
    EXPECT_EQ(r.direct_path, 30u);  // the 48 kHz peak at 90
  }
}

TEST_F(OutputRate, IsRefusedWhereNoInputHasARateOrTheFormatHoldsNone) {
  put("s.raw", noise_samples(100, 1));
  put("h.raw", noise_samples(10, 2));
  // Raw files carry no rate, and without --rate there is nothing to resample from.
  const auto unknown =
      run_tool({"--output-rate", "16000", path("s.raw"), path("h.raw"), path("o.raw")});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("--output-rate needs the speech's rate"), std::string::npos)
      << unknown.err;
  // Here the speech's rate is given, so what remains to refuse is a rate the FLAC output cannot
  // hold.
  const auto unheld = run_tool(
      {"--rate", "16000", "--output-rate", "700000", path("s.raw"), path("h.raw"), path("o.flac")});
  EXPECT_EQ(unheld.status, 2) << unheld.err;
  const auto bad = run_tool({"--output-rate", "0", path("s.raw"), path("h.raw"), path("o.raw")});
  EXPECT_EQ(bad.status, 2);
  // At the speech's own rate, the output is the one without the option.
  const auto plain = run_tool({"--rate", "8000", path("s.raw"), path("h.raw"), path("p.raw")});
  const auto same = run_tool(
      {"--rate", "8000", "--output-rate", "8000", path("s.raw"), path("h.raw"), path("q.raw")});
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(same.status, 0) << same.err;
  // Equal bytes show that asking for the rate the speech already has leaves the samples untouched.
  EXPECT_EQ(test_support::read_file(path("p.raw")), test_support::read_file(path("q.raw")));
}

}  // namespace
