// Audio files end to end, through the built binary: the same samples as the raw path, channels,
// rates, and files that are not what their names say.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <thread>

#include "audio_support.h"
#include "cli/exit_status.h"
#include "core/levels.h"
#include "random_samples.h"
#include "run_tool.h"
#include "spectral/spectral.h"
#include "tool_fixture.h"

namespace {

using test_support::audio_contents;
using test_support::channel_of;
using test_support::interleave;
using test_support::read_file;
using test_support::run_tool;
using test_support::samples_of;
using test_support::write_audio;
using test_support::write_audio_values;
using samples = std::vector<std::int16_t>;

constexpr int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int flac16 = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;

// The iterators don't convert to double, so the braces select the range constructor and not a list
// of two elements.
std::vector<double> values_of(const samples& s) { return {s.begin(), s.end()}; }

// The reference result, computed in the test process by the library itself. It is set to exactly
// x.size() + h.size() - 1 values, 2299 for 2000 samples and a response of 300, so neither input
// may be empty.
std::vector<double> convolution(const std::vector<double>& x, const std::vector<double>& h) {
  std::vector<double> full = spectral::fft_convolve(x.data(), static_cast<int>(x.size()), h.data(),
                                                    static_cast<int>(h.size()));
  full.resize(x.size() + h.size() - 1);
  return full;
}

// Channels scaled together, by the peak of all their full convolutions.
std::vector<samples> jointly_scaled(const std::vector<std::vector<double>>& full,
                                    std::size_t frames) {
  // The peak runs over every channel's whole convolution, including the tail past frames that is
  // never written out. A loud tail therefore lowers the scale of the samples that are kept, and a
  // quiet channel stays quiet relative to the others.
  double peak = 0;
  for (const auto& c : full) peak = std::max(peak, tivorna::peak_abs(c.data(), c.size()));
  std::vector<samples> out;
  for (const auto& c : full) {
    samples s(frames);
    for (std::size_t i = 0; i < frames; ++i) s[i] = tivorna::full_scale_sample(c[i], peak);
    out.push_back(s);
  }
  return out;
}

class Audio : public test_support::tool_fixture {
 protected:
  test_support::tool_run run(const std::vector<std::string>& args) { return run_tool(args); }
};

// Runs the tool once on raw files to get the expected samples, then repeats the same signals
// through different containers. FLAC and 16-bit WAV are both lossless here, so every run must
// match sample for sample.
TEST_F(Audio, WavAndFlacCarryTheSamplesOfTheRawPath) {
  const samples speech = test_support::random_samples(3000, 1);
  const samples response = test_support::random_samples(400, 2);
  const std::string raw_speech = put("speech.raw", speech);
  const std::string raw_response = put("h.raw", response);
  ASSERT_EQ(run({raw_speech, raw_response, path("want.raw")}).status, tivorna::exit_ok);
  const samples want = samples_of(read_file(path("want.raw")));

  write_audio(path("speech.wav"), wav16, 16000, 1, speech);
  write_audio(path("speech.flac"), flac16, 16000, 1, speech);
  // The upper-case extension, like out.FLAC below, checks that the case of a file name's ending
  // doesn't matter.
  write_audio(path("h.WAV"), wav16, 16000, 1, response);
  write_audio(path("h.flac"), flac16, 16000, 1, response);
  const struct {
    std::string speech, response, output;
    int format;
  } cases[] = {{"speech.wav", "h.WAV", "out.wav", wav16},
               {"speech.flac", "h.flac", "out.flac", flac16},
               {"speech.wav", "h.raw", "out.FLAC", flac16},
               {"speech.raw", "h.flac", "out.wav", wav16},
               {"speech.flac", "h.WAV", "out.raw", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speech + " with " + c.response + " into " + c.output);
    const auto r = run({path(c.speech), path(c.response), path(c.output)});
    ASSERT_EQ(r.status, tivorna::exit_ok) << r.err;
    // A successful run must be silent on both streams.
    EXPECT_EQ(r.out + r.err, "");
    // Format 0 marks the raw output, which has no header to check: its bytes are compared as
    // samples and the rest of the loop is skipped.
    if (c.format == 0) {
      EXPECT_EQ(samples_of(read_file(path(c.output))), want);
      continue;
    }
    const audio_contents out = test_support::read_audio(path(c.output));
    EXPECT_EQ(out.format, c.format);
    // This holds for the raw speech row too, where the rate can only have come from the FLAC
    // response.
    EXPECT_EQ(out.rate, 16000);
    EXPECT_EQ(out.channels, 1);
    EXPECT_EQ(out.frames, want);
  }
}

TEST_F(Audio, WideAndFloatSamplesAreReadAtFullPrecision) {
  const samples speech16 = test_support::random_samples(2000, 3);
  const samples response = test_support::random_samples(300, 4);
  write_audio(path("h.wav"), wav16, 8000, 1, response);
  const std::vector<double> h = values_of(response);
  // Samples in [-1, 1): a 16-bit step apart, and the same with low bits that 16 bits would lose.
  std::vector<double> coarse(speech16.size());
  std::vector<double> fine(speech16.size());
  for (std::size_t i = 0; i < coarse.size(); ++i) {
    coarse[i] = speech16[i] / 32768.0;
    // Adds a fraction of a 16-bit step in units of 1/256: sample 1 gets 37/256, and sample 7 gets
    // 3/256 because 259 wraps. As 37 is odd, all 256 fractions occur. A 24-bit sample holds eight
    // bits more than a 16-bit one, so it stores these values exactly, and the largest, 32767 +
    // 255/256, still stays below full scale.
    fine[i] = (speech16[i] + ((i * 37) % 256) / 256.0) / 32768.0;
  }
  const struct {
    std::string name;
    int format;
    const std::vector<double>* values;
  } cases[] = {{"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, &coarse},
               {"s24-fine.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, &fine},
               {"s32-fine.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, &fine},
               {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, &coarse},
               {"float-fine.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, &fine}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_audio_values(path(c.name), c.format, 8000, 1, *c.values);
    const auto r = run({path(c.name), path("h.wav"), path("out.raw")});
    ASSERT_EQ(r.status, tivorna::exit_ok) << r.err;
    // The file's samples in 16-bit steps, as a float file holds them.
    std::vector<double> x(c.values->size());
    // The cast to float loses nothing for these values, which need at most 24 significant bits, so
    // one expectation serves the integer and the float files alike. Reading that cut the samples
    // to 16 bits would feed different values into the convolution of the fine cases.
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = static_cast<double>(static_cast<float>((*c.values)[i])) * 32768.0;
    // The scale comes from the full 2299 values, while the output is as long as the speech, 2000
    // samples.
    const std::vector<double> full = convolution(x, h);
    EXPECT_EQ(samples_of(read_file(path("out.raw"))),
              tivorna::full_scale_samples(full.data(), full.size(), x.size()));
  }
}

// Covers a single speech channel with several responses, the reverse, and equal counts paired one
// to one. Each channel has its own random seed, so swapped or repeated channels would show up as
// wrong samples.
TEST_F(Audio, ChannelsPairAndShareOneScale) {
  const std::size_t frames = 1500;
  const struct { int speech_channels, response_channels; } cases[] = {{1, 2}, {2, 1}, {4, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speech_channels << " by " << c.response_channels);
    std::vector<samples> speech;
    std::vector<samples> response;
    for (int k = 0; k < c.speech_channels; ++k)
      speech.push_back(test_support::random_samples(frames, 10 + k));
    // Each response channel quieter than the one before: the levels must survive the scaling.
    for (int k = 0; k < c.response_channels; ++k)
      response.push_back(test_support::random_samples(200, 20 + k, 16000 >> k));
    write_audio(path("speech.wav"), wav16, 16000, c.speech_channels, interleave(speech));
    write_audio(path("h.wav"), wav16, 16000, c.response_channels, interleave(response));
    const auto r = run({path("speech.wav"), path("h.wav"), path("out.wav")});
    ASSERT_EQ(r.status, tivorna::exit_ok) << r.err;
    // A single channel on either side serves every channel of the other, so 1 by 2 and 2 by 1 both
    // give two outputs. The index 0 chosen below for a one-channel side mirrors that.
    const int channels = std::max(c.speech_channels, c.response_channels);

    std::vector<std::vector<double>> full;
    for (int k = 0; k < channels; ++k)
      full.push_back(convolution(values_of(speech[c.speech_channels == 1 ? 0 : k]),
                                 values_of(response[c.response_channels == 1 ? 0 : k])));
    // Scaling each channel by its own peak would bring the quieter responses up to the same level,
    // and the comparison would then fail.
    const std::vector<samples> want = jointly_scaled(full, frames);
    const audio_contents out = test_support::read_audio(path("out.wav"));
    ASSERT_EQ(out.channels, channels);
    for (int k = 0; k < channels; ++k) EXPECT_EQ(channel_of(out.frames, channels, k), want[k]);

    // The raw output holds the same frames, interleaved.
    ASSERT_EQ(run({path("speech.wav"), path("h.wav"), path("out.raw")}).status, tivorna::exit_ok);
    EXPECT_EQ(samples_of(read_file(path("out.raw"))), out.frames);
  }
}

TEST_F(Audio, AnAudioOutputMayBeAPipe) {
  // A pipe can't seek back to finish the header: the file must still come out whole.
  write_audio(path("speech.wav"), wav16, 16000, 2, test_support::random_samples(4000, 1));
  write_audio(path("h.wav"), wav16, 16000, 1, test_support::random_samples(300, 2));
  // The same run into a regular file gives the bytes the pipe must deliver, header included.
  ASSERT_EQ(run({path("speech.wav"), path("h.wav"), path("file.wav")}).status, tivorna::exit_ok);
  ASSERT_EQ(mkfifo(path("pipe.wav").c_str(), 0600), 0);
  std::string piped;
  // Opening a FIFO for writing blocks until something opens it for reading, so the reader has to
  // be running before the tool starts.
  std::thread reader([&] { piped = read_file(path("pipe.wav")); });
  const auto r = run({path("speech.wav"), path("h.wav"), path("pipe.wav")});
  // The join comes before any check: it makes piped readable from this thread, and a std::thread
  // destroyed while still joinable would end the whole test program.
  reader.join();
  EXPECT_EQ(r.status, tivorna::exit_ok) << r.err;
  EXPECT_EQ(piped, read_file(path("file.wav")));
}

// Two channels against three is neither an equal count nor a single channel to share, so the tool
// must fail, name both counts and leave no output data.
TEST_F(Audio, ChannelCountsThatDoNotPairAreRefused) {
  write_audio(path("speech.wav"), wav16, 16000, 2, test_support::random_samples(200, 1));
  write_audio(path("h.wav"), wav16, 16000, 3, test_support::random_samples(30, 2));
  const auto r = run({path("speech.wav"), path("h.wav"), path("out.wav")});
  EXPECT_EQ(r.status, tivorna::exit_input_failed);
  EXPECT_NE(r.err.find("2 channels"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("3"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(path("out.wav")), "");
}

TEST_F(Audio, RatesMustAgreeAndARawSpeechNeedsOneForAnAudioOutput) {
  write_audio(path("speech.wav"), wav16, 16000, 1, test_support::random_samples(200, 1));
  write_audio(path("h.wav"), wav16, 48000, 1, test_support::random_samples(30, 2));
  const auto mismatch = run({path("speech.wav"), path("h.wav"), path("out.wav")});
  EXPECT_EQ(mismatch.status, tivorna::exit_input_failed);
  // The message has to give both rates and name the option that resolves the mismatch.
  for (const char* word : {"16000", "48000", "--resample"})
    EXPECT_NE(mismatch.err.find(word), std::string::npos) << mismatch.err;

  const std::string speech = put("speech.raw", test_support::random_samples(200, 1));
  const std::string h = put("h.raw", test_support::random_samples(30, 2));
  const auto no_rate = run({speech, h, path("new.wav")});
  // Here the files are readable but the command lacks information, since neither raw input carries
  // a rate. That is a usage error, unlike the mismatch above, and it must be found before the
  // output file is created.
  EXPECT_EQ(no_rate.status, tivorna::exit_usage);
  EXPECT_NE(no_rate.err.find("--rate"), std::string::npos) << no_rate.err;
  EXPECT_FALSE(std::filesystem::exists(path("new.wav")));

  const auto with_rate = run({"--rate", "22050", speech, h, path("new.wav")});
  ASSERT_EQ(with_rate.status, tivorna::exit_ok) << with_rate.err;
  EXPECT_EQ(test_support::read_audio(path("new.wav")).rate, 22050);

  // A raw speech takes the rate of an audio response.
  ASSERT_EQ(run({speech, path("h.wav"), path("from-h.flac")}).status, tivorna::exit_ok);
  EXPECT_EQ(test_support::read_audio(path("from-h.flac")).rate, 48000);
}

TEST_F(Audio, FilesThatAreNotAudioAreRefusedClearly) {
  write_audio(path("good.wav"), wav16, 16000, 1, test_support::random_samples(1000, 1));
  const std::string good = read_file(path("good.wav"));
  const std::string h = put("h.raw", test_support::random_samples(30, 2));
  const struct {
    // The first row keeps 30 bytes, fewer than the 44 of a plain PCM WAV header, so the file
    // begins like a WAV but breaks off inside its description of the format.
    std::string name, bytes;
  } cases[] = {{"truncated-header.wav", good.substr(0, 30)},
               {"text.wav", "this is not a sound\n"},
               {"empty.flac", ""},
               {"missing.wav", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // missing.wav is never written, so that row tests a path that doesn't exist, whereas
    // empty.flac exists with no bytes in it.
    if (c.name != "missing.wav") put_bytes(c.name, c.bytes);
    const auto r = run({path(c.name), h, path("out.raw")});
    EXPECT_EQ(r.status, tivorna::exit_input_failed);
    EXPECT_NE(r.err.find(path(c.name)), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(path("out.raw")), "");
  }
}

TEST_F(Audio, ADataChunkShorterThanItsHeaderGivesTheSamplesThereWithAWarning) {
  const samples speech = test_support::random_samples(1000, 1);
  write_audio(path("whole.wav"), wav16, 16000, 1, speech);
  const std::string whole = read_file(path("whole.wav"));
  const std::size_t kept = 400;
  // Removes the last 600 samples, 1200 bytes, and leaves the header alone: it still announces 2000
  // bytes of data where 800 remain.
  put_bytes("cut.wav", whole.substr(0, whole.size() - 2 * (speech.size() - kept)));
  // A unit impulse followed by zeros, whose convolution is the speech itself, so the output
  // depends only on which samples were read.
  const std::string h = put("h.raw", {1, 0, 0});
  const auto r = run({path("cut.wav"), h, path("out.raw")});
  ASSERT_EQ(r.status, tivorna::exit_ok) << r.err;
  // The run succeeds, yet standard error must name the shortened file.
  EXPECT_NE(r.err.find(path("cut.wav")), std::string::npos) << r.err;
  // The reference is the first 400 samples given as raw speech. Its scale comes from those samples
  // alone, so a match also shows that the missing ones had no part in the peak.
  const auto want =
      run({put("cut.raw", samples(speech.begin(), speech.begin() + kept)), h, path("want.raw")});
  ASSERT_EQ(want.status, tivorna::exit_ok);
  EXPECT_EQ(read_file(path("out.raw")), read_file(path("want.raw")));
}

}  // namespace
