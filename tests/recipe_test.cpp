// The augmentation recipe through the built binary, against sums computed here in integers and
// long doubles: noise at a ratio, looped and offset, on every channel; the level rules on the
// mix; the early target; resampling against libsoxr called directly; seeds; list fields; the
// report; refusals.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <soxr.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "audio_support.h"
#include "exact_convolution.h"
#include "random_samples.h"
#include "run_tool.h"
#include "tool_fixture.h"

namespace {

using test_support::read_file;
using test_support::run_tool;
using test_support::samples_of;
using samples = std::vector<std::int16_t>;
using values = std::vector<long double>;
using test_support::exact_convolution_as;
using test_support::noise_samples;

// The tool's exit statuses, in a plain enum so that they compare with run.status without a cast.
// The same clash of files can have two of them: an early target that names an input is
// output_failed in a single run and usage in a batch list, where the whole list is refused.
enum : int { ok = 0, input_failed = 1, usage = 2, output_failed = 3 };

// n[i] = noise[(start + i) mod N].
values segment(const samples& n, std::size_t start, std::size_t count) {
  // The noise must hold at least one sample, since the index is taken modulo its length. With 1000
  // samples and a start of 900, s[99] is n[999] and s[100] is n[0].
  values s(count);
  for (std::size_t i = 0; i < count; ++i) s[i] = n[(start + i) % n.size()];
  return s;
}

// The power is averaged over all channels together, giving one figure and not one for each
// channel. The caller must see that from + count stays within every channel.
long double mean_square(const std::vector<values>& channels, std::size_t from, std::size_t count) {
  long double sum = 0;
  for (const values& c : channels)
    for (std::size_t i = 0; i < count; ++i) sum += c[from + i] * c[from + i];
  return sum / (channels.size() * count);
}

// Solves 10 * log10(ps / (g * g * pn)) = snr for g. With ps = 400 and pn = 100, a ratio of 0 dB
// gives g = 2 and one of 20 dB gives g = 0.2. The noise's power must not be zero.
long double gain_for(long double ps, long double pn, double snr) {
  return std::sqrt(ps / (pn * std::pow(10.0L, snr / 10.0L)));
}

// The output the peak rule gives the mix of y's window with g * n, the tail counting.
struct mixed {
  std::vector<values> full;  // each channel's convolution with the noise added over the window
  long double scale = 0;     // 32767 / peak
};

// y is taken by value because the noise is added into it. The noise reaches only the count samples
// from from on, but the peak is sought over the whole convolution and over every channel, so all
// channels share one scale and a loud tail outside the window still lowers the output. A mix that
// is all zero gets scale 0 instead of a division by zero.
mixed mix(std::vector<values> y, const std::vector<values>& n, long double g, std::size_t from,
          std::size_t count) {
  long double peak = 0;
  for (std::size_t c = 0; c < y.size(); ++c) {
    for (std::size_t i = 0; i < count; ++i) y[c][from + i] += g * n[c][i];
    for (const long double v : y[c]) peak = std::max(peak, std::fabs(v));
  }
  return {std::move(y), peak == 0 ? 0 : 32767 / peak};
}

// Every sample within one unit of the exact value scaled and truncated toward zero.
void expect_scaled(const samples& out, const values& exact, std::size_t from, long double scale,
                   const std::string& what) {
  // The assertion leaves only this helper, so the calling test goes on after it fails; it keeps
  // the loop below from reading past the end of exact.
  ASSERT_LE(from + out.size(), exact.size()) << what;
  int misses = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const long double expected = std::trunc(exact[from + i] * scale);
    // One unit is allowed because truncation magnifies a tiny rounding difference: 99.9999999
    // becomes 99 where 100.0000001 becomes 100. Only the first four misses are printed, so that a
    // wholly wrong output doesn't flood the log.
    if (std::fabs(out[i] - expected) > 1 && ++misses < 5)
      ADD_FAILURE() << what << " [" << i << "]: " << out[i] << ", expected " << expected;
  }
}

// The ratio of the output's parts: the speech as scaled, and what the output adds to it.
double measured_snr(const samples& out, const values& y, std::size_t from, long double scale) {
  // Whatever the output holds beyond the scaled speech is counted as noise, the truncation error
  // included, so the result comes near the ratio asked for but not exactly to it.
  long double speech = 0;
  long double rest = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const long double s = y[from + i] * scale;
    speech += s * s;
    rest += (out[i] - s) * (out[i] - s);
  }
  return static_cast<double>(10 * std::log10(speech / rest));
}

// The report as rows of named fields.
std::vector<std::map<std::string, std::string>> report_rows(const std::string& text) {
  std::vector<std::map<std::string, std::string>> rows;
  std::stringstream lines(text);
  std::string line;
  std::getline(lines, line);
  std::vector<std::string> names;
  std::stringstream header(line);
  for (std::string name; std::getline(header, name, '\t');) names.push_back(name);
  // Fields are cut out by hand because getline would lose an empty field at the end of a line.
  // Once no tab is left, start stands at the line's end, and each further name gets an empty
  // string.
  while (std::getline(lines, line)) {
    std::map<std::string, std::string> row;
    std::size_t start = 0;
    for (const std::string& name : names) {
      const std::size_t tab = line.find('\t', start);
      row[name] = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
      start = tab == std::string::npos ? line.size() : tab + 1;
    }
    rows.push_back(row);
  }
  return rows;
}

class Recipe : public test_support::tool_fixture {
 protected:
  // The status is expected and not asserted, since a function that returns a value can't use
  // ASSERT. After a failed run the output is still read, and the caller's own checks follow.
  samples run_ok(const std::vector<std::string>& args, const std::string& output) {
    const auto run = run_tool(args);
    EXPECT_EQ(run.status, ok) << run.err;
    return samples_of(read_file(output));
  }
};

TEST_F(Recipe, NoiseComesAtTheRatioAskedLoopedFromItsOffset) {
  const samples x = noise_samples(6000, 1, 3000);
  samples h = noise_samples(300, 2, 2000);
  // The spike makes sample 40 the direct path: the report must name it, and --align starts the
  // output there.
  h[40] = 20000;
  const samples n = noise_samples(1000, 3);  // shorter than the speech: looped six times
  const std::string s = put("s.raw", x), r = put("h.raw", h), np = put("n.raw", n);
  const values y = exact_convolution_as<long double>(x, h);
  struct known {
    double snr;
    std::vector<std::string> options;
    std::size_t from;
    std::size_t start;
  };
  // Each row gives the first output sample within the convolution and the first noise sample, as
  // the tool should work them out. The last offset is longer than the noise, 8500 samples against
  // 1000, and wraps to 500, so that row expects the same mix as the fourth.
  const known table[] = {
      {0.0, {}, 0, 0},
      {-7.5, {}, 0, 0},
      {12.25, {"--align"}, 40, 0},
      {3.0, {"--rate", "8000", "--noise-offset", "0.0625"}, 0, 500},          // 500 samples in
      {3.0, {"--rate", "8000", "--noise-offset", "-0.0125"}, 0, 900},         // 100 from the end
      {3.0, {"--rate", "8000", "--noise-offset", "1.0625"}, 0, 8500 % 1000},  // wrapped
  };
  for (const known& k : table) {
    SCOPED_TRACE(testing::Message() << "snr " << k.snr << ", start " << k.start);
    std::vector<std::string> args = k.options;
    // to_string writes six decimals, which hold every ratio in the table exactly, so the report's
    // value can be compared for equality below.
    args.insert(args.end(), {"--noise", np, "--snr", std::to_string(k.snr), "--report",
                             path("r.tsv"), s, r, path("out.raw")});
    const samples out = run_ok(args, path("out.raw"));
    ASSERT_EQ(out.size(), x.size());
    const std::vector<values> n_seg{segment(n, k.start, x.size())};
    // Both powers are taken over the output's window alone. The convolution's tail has no part in
    // the gain, though it does count in the peak that mix() looks for.
    const long double g =
        gain_for(mean_square({y}, k.from, x.size()), mean_square(n_seg, 0, x.size()), k.snr);
    const mixed m = mix({y}, n_seg, g, k.from, x.size());
    expect_scaled(out, m.full[0], k.from, m.scale, "output");
    EXPECT_NEAR(measured_snr(out, y, k.from, m.scale), k.snr, 0.05);
    const auto rows = report_rows(read_file(path("r.tsv")));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(std::stold(rows[0].at("noise_gain")) / g, 1, 1e-9);
    EXPECT_NEAR(std::stold(rows[0].at("scale")) / m.scale, 1, 1e-9);
    // The report gives the offset in samples and already wrapped into the noise, whatever form the
    // option had.
    EXPECT_EQ(rows[0].at("noise_offset"), std::to_string(k.start));
    EXPECT_EQ(std::stod(rows[0].at("snr_db")), k.snr);
    EXPECT_EQ(rows[0].at("direct_path"), "40");
    EXPECT_EQ(rows[0].at("level_lowered_db"), "0");
  }
}

TEST_F(Recipe, ARandomOffsetIsTheOneReportedAndTheSeedFixesIt) {
  const samples x = noise_samples(3000, 4, 3000);
  const samples h = {0, 1};
  const samples n = noise_samples(997, 5);
  const std::string s = put("s.raw", x), r = put("h.raw", h), np = put("n.raw", n);
  const values y = exact_convolution_as<long double>(x, h);
  std::map<std::string, int> starts;
  // Seed 1 comes twice so that its second run can be held against its first. The output path is
  // the same in all three runs, which leaves the seed as the only thing that differs.
  for (const char* seed : {"1", "2", "1"}) {
    const samples out = run_ok({"--noise", np, "--snr", "5", "--noise-offset", "random", "--seed",
                                seed, "--report", path("r.tsv"), s, r, path("out.raw")},
                               path("out.raw"));
    const auto rows = report_rows(read_file(path("r.tsv")));
    ASSERT_EQ(rows.size(), 1u);
    // The test can't foresee the offset drawn, so it takes the reported one and rebuilds the mix
    // from it. An offset that was reported but not used would fail in expect_scaled.
    const std::size_t start = std::stoul(rows[0].at("noise_offset"));
    ASSERT_LT(start, n.size());
    const std::vector<values> n_seg{segment(n, start, x.size())};
    const long double g =
        gain_for(mean_square({y}, 0, x.size()), mean_square(n_seg, 0, x.size()), 5);
    const mixed m = mix({y}, n_seg, g, 0, x.size());
    expect_scaled(out, m.full[0], 0, m.scale, std::string("seed ") + seed);
    if (starts.count(seed) != 0) {
      EXPECT_EQ(starts[seed], int(start));
    }
    starts[seed] = int(start);
  }
  // A noise of 997 samples could give two seeds the same start, but the seeds are fixed, so the
  // outcome doesn't vary from run to run.
  EXPECT_NE(starts["1"], starts["2"]);
}

TEST_F(Recipe, MonoNoiseGoesToEveryChannelAndAStereoOneChannelByChannel) {
  const samples x = noise_samples(4000, 6, 3000);
  const std::vector<samples> h{noise_samples(200, 7, 3000), noise_samples(200, 8, 3000)};
  const std::vector<samples> n{noise_samples(1500, 9), noise_samples(1500, 10, 2000)};
  test_support::write_audio(path("s.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, x);
  test_support::write_audio(path("h.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2,
                            test_support::interleave(h));
  test_support::write_audio(path("n1.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, n[0]);
  test_support::write_audio(path("n2.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2,
                            test_support::interleave(n));
  test_support::write_audio(path("n3.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 3,
                            test_support::interleave({n[0], n[1], n[0]}));
  // Each ear's response is convolved with the same mono speech, which gives the two output
  // channels the noise is added to.
  const std::vector<values> y{exact_convolution_as<long double>(x, h[0]),
                              exact_convolution_as<long double>(x, h[1])};
  for (const int noise_channels : {1, 2}) {
    SCOPED_TRACE(testing::Message() << noise_channels << " noise channels");
    const std::string np = path(noise_channels == 1 ? "n1.wav" : "n2.wav");
    const auto run =
        run_tool({"--noise", np, "--snr", "2", path("s.wav"), path("h.wav"), path("out.wav")});
    ASSERT_EQ(run.status, ok) << run.err;
    const auto out = test_support::read_audio(path("out.wav"));
    ASSERT_EQ(out.channels, 2);
    std::vector<values> segments;
    for (int c = 0; c < 2; ++c)
      segments.push_back(segment(n[noise_channels == 1 ? 0 : c], 0, x.size()));
    const long double pn =
        mean_square(noise_channels == 1 ? std::vector<values>{segments[0]} : segments, 0, x.size());
    // One gain serves both channels, worked out from powers averaged over them, so a level
    // difference between the noise's channels survives in the mix. A gain for each channel would
    // even it out and fail here.
    const long double g = gain_for(mean_square(y, 0, x.size()), pn, 2);
    const mixed m = mix(y, segments, g, 0, x.size());
    for (int c = 0; c < 2; ++c)
      expect_scaled(test_support::channel_of(out.frames, 2, c), m.full[c], 0, m.scale,
                    "channel " + std::to_string(c));
  }
  const auto refused = run_tool(
      {"--noise", path("n3.wav"), "--snr", "2", path("s.wav"), path("h.wav"), path("out3.wav")});
  EXPECT_EQ(refused.status, input_failed);
  EXPECT_NE(refused.err.find("the noise has 3 channels and the output 2"), std::string::npos)
      << refused.err;
}

TEST_F(Recipe, TheLevelRulesApplyToTheMix) {
  const samples x = noise_samples(8000, 11, 1000);
  samples h = noise_samples(500, 12, 200);
  h[0] = 3000;
  const samples n = noise_samples(8000, 13);
  const std::string s = put("s.raw", x), r = put("h.raw", h), np = put("n.raw", n);
  const samples peak = run_ok({"--noise", np, "--snr", "-3", s, r, path("p.raw")}, path("p.raw"));
  // The peak rule scales the largest magnitude to 32767, and truncation may take one unit off,
  // hence the bound of 32766.
  int loudest = 0;
  for (const auto v : peak) loudest = std::max(loudest, std::abs(int(v)));
  EXPECT_GE(loudest, 32766);  // the mix's peak lies in the window here

  // At -3 dB the noise has about twice the power of the reverberant speech, so the mix has about
  // three times that power, or 4.8 dB more. A level set on the speech before the noise was added
  // would miss the dry speech's power by that much.
  const samples level = run_ok(
      {"--noise", np, "--snr", "-3", "--level", "speech", s, r, path("l.raw")}, path("l.raw"));
  long double speech_sum = 0;
  long double out_sum = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    speech_sum += (long double)x[i] * x[i];
    out_sum += (long double)level[i] * level[i];
  }
  // Truncation takes off half a unit on average: far less than 0.05 dB at this level.
  EXPECT_NEAR(10 * std::log10(out_sum / speech_sum), 0, 0.05);
}

TEST_F(Recipe, SilenceStaysSilentAndASilentNoiseAddsNothing) {
  const samples x = noise_samples(2000, 14, 3000);
  const samples h = noise_samples(100, 15, 3000);
  const std::string s = put("s.raw", x), r = put("h.raw", h);
  const std::string quiet = put("quiet.raw", samples(2000, 0));
  const std::string n = put("n.raw", noise_samples(500, 16));
  // Silent speech has zero power, so the gain for any ratio is 0: the noise must not be heard on
  // its own, and the report says 0.
  const samples silent =
      run_ok({"--noise", n, "--snr", "0", "--report", path("r.tsv"), quiet, r, path("a.raw")},
             path("a.raw"));
  EXPECT_EQ(silent, samples(2000, 0));
  EXPECT_EQ(report_rows(read_file(path("r.tsv")))[0].at("noise_gain"), "0");

  // The same speech and response converted without a noise give the bytes that both silent noises
  // below must leave unchanged.
  ASSERT_EQ(run_tool({s, r, path("c.raw")}).status, ok);
  const std::string empty = put("empty.raw", {});
  // The empty noise is the harder case, since it has no sample from which a random offset could be
  // drawn. Both cases must end with status 0 and a message, not with a failure.
  for (const std::string& silent_noise : {quiet, empty}) {
    const auto run = run_tool(
        {"--noise", silent_noise, "--snr", "0", "--noise-offset", "random", s, r, path("b.raw")});
    EXPECT_EQ(run.status, ok);
    EXPECT_NE(run.err.find("the noise is silent: nothing was added"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(path("b.raw")), read_file(path("c.raw")));
  }
}

TEST_F(Recipe, TheEarlyTargetIsTheSpeechThroughTheEarlyResponseAtTheOutputsScale) {
  // At 1 kHz the window is 1 sample before the direct path and 50 after.
  const samples x = noise_samples(3000, 17, 3000);
  samples h = noise_samples(400, 18, 1500);
  h[100] = 12000;
  const std::string s = put("s.raw", x), r = put("h.raw", h);
  samples h_early(h.size(), 0);
  // The direct path is at 100, so the window runs from 100 - 1 = 99 to 100 + 50 = 150, both ends
  // included. All other taps stay zero, and the positions don't shift, which keeps e in step with
  // y.
  for (std::size_t k = 99; k <= 150; ++k) h_early[k] = h[k];
  const values y = exact_convolution_as<long double>(x, h);
  const values e = exact_convolution_as<long double>(x, h_early);
  for (const bool align : {false, true}) {
    SCOPED_TRACE(align ? "aligned" : "from 0");
    std::vector<std::string> args{"--rate", "1000", "--early", path("e.raw")};
    if (align) args.push_back("--align");
    args.insert(args.end(), {s, r, path("out.raw")});
    const samples out = run_ok(args, path("out.raw"));
    const samples early = samples_of(read_file(path("e.raw")));
    ASSERT_EQ(early.size(), x.size());
    const std::size_t from = align ? 100 : 0;
    // With a gain of 0 and a silent noise, mix() serves only to find the scale of the
    // convolution's peak, tail included.
    long double scale = mix({y}, {values(x.size(), 0)}, 0, from, x.size()).scale;
    long double early_peak = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
      early_peak = std::max(early_peak, std::fabs(e[from + i]));
    // The limit is 32768 and not 32767 because truncation brings anything below it down to 32767,
    // which still fits. Past it the early target's peak sets the scale, and the output shares that
    // scale so that the two stay comparable.
    if (early_peak * scale >= 32768) scale = 32767 / early_peak;
    expect_scaled(out, y, from, scale, "output");
    expect_scaled(early, e, from, scale, "early");
  }
}

TEST_F(Recipe, AnEarlyTargetPastFullScaleLowersTheSharedScale) {
  // A late reflection cancels the direct path while the speech is loud; where the speech
  // steps up and down the output's peak is 0.99 of the early target's.
  samples x(3000, 10);
  // In the loud stretch the direct path gives 1000 * 10000 = 1e7, which is the early target's
  // peak. In the output the reflection, 100 samples later, takes 10 * 10000 off just after the
  // step up, leaving 9.9e6, and cancels everything once both are loud. The output's own scale
  // would put the early target at 32767 / 0.99 = 33098, past full scale.
  std::fill(x.begin() + 200, x.begin() + 2800, std::int16_t{1000});
  samples h(200, 0);
  h[0] = 10000;
  h[100] = -10000;
  const std::string s = put("s.raw", x), r = put("h.raw", h);
  const auto run = run_tool({"--rate", "1000", "--early", path("e.raw"), "--report", path("r.tsv"),
                             s, r, path("out.raw")});
  ASSERT_EQ(run.status, ok) << run.err;
  EXPECT_NE(run.err.find("the early target would pass full scale: the output and the early "
                         "target were lowered by 0.09 dB"),
            std::string::npos)
      << run.err;
  const samples early = samples_of(read_file(path("e.raw")));
  const samples out = samples_of(read_file(path("out.raw")));
  EXPECT_GE(early[1000], 32766);    // the peak itself, or a unit below where rounding moved it
  EXPECT_NEAR(out[250], 32439, 1);  // 0.99 * 32767
  // Sample 1000 and the one 100 before it are equally loud, so the direct path and the reflection
  // cancel exactly here, while the early target is at its peak.
  EXPECT_EQ(out[1000], 0);
  const auto rows = report_rows(read_file(path("r.tsv")));
  EXPECT_NEAR(std::stod(rows[0].at("scale")) / (32767.0 / 1e7), 1, 1e-9);
  EXPECT_NEAR(std::stod(rows[0].at("level_lowered_db")), 20 * std::log10(1 / 0.99), 1e-6);
}

// soxr_oneshot as the tool is documented to call it.
std::vector<double> soxr_resampled(const samples& in, double from, double to, std::size_t count) {
  std::vector<double> input(in.begin(), in.end());
  // The extra 1000 places leave room for whatever the resampler delivers, so its output isn't cut
  // by the buffer. The result is then brought to the length the test expects, and anything missing
  // would stay zero.
  std::vector<double> output(count + 1000, 0.0);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  const soxr_quality_spec_t quality =
      soxr_quality_spec(SOXR_VHQ | SOXR_LINEAR_PHASE, SOXR_DOUBLE_PRECISION);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  std::size_t done = 0;
  // soxr returns a null pointer when nothing went wrong.
  EXPECT_EQ(soxr_oneshot(from, to, 1, input.data(), input.size(), nullptr, output.data(),
                         output.size(), &done, &io, &quality, &runtime),
            nullptr);
  output.resize(count);
  return output;
}

TEST_F(Recipe, ResponsesAndNoisesAtOtherRatesAreResampledAsLibsoxrDoes) {
  const samples x = noise_samples(4000, 19, 3000);
  samples h = noise_samples(900, 20, 2000);
  h[30] = 20000;
  test_support::write_audio(path("s.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, x);
  test_support::write_audio(path("h.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, h);
  // Without --resample a difference in rates is refused and not silently converted.
  const auto refused = run_tool({path("s.wav"), path("h.wav"), path("no.raw")});
  EXPECT_EQ(refused.status, input_failed);
  EXPECT_NE(refused.err.find("the speech is at 16000 Hz and the response at 48000 Hz"),
            std::string::npos);

  const samples out =
      run_ok({"--resample", path("s.wav"), path("h.wav"), path("out.raw")}, path("out.raw"));
  // 900 samples at 48 kHz last as long as 300 at 16 kHz. The resampled response is no longer made
  // of integers, so the convolution is summed directly here instead of through the helper for
  // 16-bit samples.
  const std::vector<double> h16 = soxr_resampled(h, 48000, 16000, 300);
  values y(x.size() + h16.size() - 1, 0);
  long double peak = 0;
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t k = 0; k < h16.size(); ++k) y[i + k] += (long double)x[i] * h16[k];
  for (const long double v : y) peak = std::max(peak, std::fabs(v));
  expect_scaled(out, y, 0, 32767 / peak, "resampled response");

  // A noise at 8 kHz: 800 samples become 1600, the ratio as asked.
  const samples n = noise_samples(800, 21);
  test_support::write_audio(path("n.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, n);
  // The speech file stands in as its own response, which has the right rate, so the noise is the
  // only input that can cause the refusal.
  const auto noise_refused = run_tool(
      {"--noise", path("n.wav"), "--snr", "4", path("s.wav"), path("s.wav"), path("no.raw")});
  EXPECT_EQ(noise_refused.status, input_failed);
  EXPECT_NE(noise_refused.err.find("give --resample"), std::string::npos) << noise_refused.err;
  // A response of the single sample 1 leaves the speech as it is, so the reverberant speech in the
  // expected mix is simply x.
  test_support::write_audio(path("h16.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, {1});
  const samples mixed_out = run_ok({"--resample", "--noise", path("n.wav"), "--snr", "4",
                                    path("s.wav"), path("h16.wav"), path("m.raw")},
                                   path("m.raw"));
  const std::vector<double> n16 = soxr_resampled(n, 8000, 16000, 1600);
  values n_seg(x.size());
  // The noise is looped after resampling: its 1600 new samples repeat two and a half times over
  // the 4000 of the speech. Looping it first and resampling afterwards would give other values
  // around each seam.
  for (std::size_t i = 0; i < x.size(); ++i) n_seg[i] = n16[i % n16.size()];
  const values y1(x.begin(), x.end());
  const long double g =
      gain_for(mean_square({y1}, 0, x.size()), mean_square({n_seg}, 0, x.size()), 4);
  const mixed m = mix({y1}, {n_seg}, g, 0, x.size());
  expect_scaled(mixed_out, m.full[0], 0, m.scale, "resampled noise");
}

class RecipeBatch : public Recipe {
 protected:
  // Writes one line for each entry, with the tabs already in it, and returns the list's path. The
  // name is fixed, so a second call in the same test replaces the first list.
  std::string list(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return put_bytes("list.tsv", text);
  }
};

TEST_F(RecipeBatch, SeedsGiveTheSameBytesWhateverTheJobsAndShards) {
  const std::string s = put("s.raw", noise_samples(3000, 22, 3000));
  const std::string r = put("h.raw", noise_samples(200, 23, 3000));
  const std::string n = put("n.raw", noise_samples(1234, 24));
  std::filesystem::create_directories(path("o"));
  std::vector<std::string> lines;
  for (int i = 0; i < 6; ++i)
    lines.push_back(s + "\t" + r + "\t" + path("o/" + std::to_string(i) + ".raw"));
  const std::string l = list(lines);
  const std::vector<std::string> recipe{"--noise",        n,        "--snr",  "-5:15",
                                        "--noise-offset", "random", "--seed", "99"};
  // All schedules write to the same six paths, so the bytes must be read before the next run
  // replaces them.
  const auto outputs = [&] {
    std::vector<std::string> bytes;
    for (int i = 0; i < 6; ++i) bytes.push_back(read_file(path("o/" + std::to_string(i) + ".raw")));
    return bytes;
  };
  const std::vector<std::vector<std::string>> schedules{
      {"--jobs", "1"}, {"--jobs", "4"}, {"--shard", "1/2"}, {"--shard", "2/2"}};
  // Ends with three sets of outputs: one job, four jobs, and both shards together. If a random
  // draw depended on the order of the work or on a line's place in its shard, the sets would
  // differ.
  std::vector<std::vector<std::string>> seen;
  for (std::size_t k = 0; k < schedules.size(); ++k) {
    std::vector<std::string> args{"--batch", l};
    args.insert(args.end(), recipe.begin(), recipe.end());
    args.insert(args.end(), schedules[k].begin(), schedules[k].end());
    const auto run = run_tool(args);
    ASSERT_EQ(run.status, ok) << run.err;
    if (k != 2) seen.push_back(outputs());  // the first shard alone leaves half the old files
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], seen[2]);
  EXPECT_NE(seen[0][0], seen[0][1]);  // each output draws its own
  // A single run of one line, under the same path, gives the same bytes.
  std::vector<std::string> single = recipe;
  // Only the output's path and the seed tie this run to the list's fourth line, so what is drawn
  // must follow from them and not from the line's number.
  single.insert(single.end(), {s, r, path("o/3.raw")});
  ASSERT_EQ(run_tool(single).status, ok);
  EXPECT_EQ(read_file(path("o/3.raw")), seen[0][3]);
}

TEST_F(RecipeBatch, ListFieldsGiveEachLineItsNoiseRatioAndEarlyTarget) {
  const samples x = noise_samples(2000, 25, 3000);
  const std::string s = put("s.raw", x);
  const std::string r = put("h.raw", noise_samples(100, 26, 3000));
  const std::string n1 = put("n1.raw", noise_samples(700, 27));
  const std::string n2 = put("n2.raw", noise_samples(900, 28));
  // The fourth to sixth fields are the noise, the ratio and the early target. An empty or absent
  // field falls back to the command line, as the third line shows by leaving its noise empty and
  // giving only a ratio.
  const std::string l = list({
      s + "\t" + r + "\t" + path("a.raw"),              // --noise, --snr
      s + "\t" + r + "\t" + path("b.raw") + "\t" + n2,  // its noise
      s + "\t" + r + "\t" + path("c.raw") + "\t\t7.5",  // its SNR
      s + "\t" + r + "\t" + path("d.raw") + "\t" + n2 + "\t-2\t" + path("d-early.raw"),
  });
  const auto run = run_tool({"--batch", l, "--rate", "16000", "--noise", n1, "--snr", "3", "--jobs",
                             "3", "--report", path("r.tsv")});
  ASSERT_EQ(run.status, ok) << run.err;
  struct single {
    std::string output, noise, snr;
    std::vector<std::string> more;
  };
  // The values each line should end up with, spelled out for a single run. No offset or ratio is
  // drawn at random here, so the different output names don't change the bytes.
  const single singles[] = {{"a.raw", n1, "3", {}},
                            {"b.raw", n2, "3", {}},
                            {"c.raw", n1, "7.5", {}},
                            {"d.raw", n2, "-2", {"--early", path("d-early1.raw")}}};
  for (const single& one : singles) {
    std::vector<std::string> args{"--rate", "16000", "--noise", one.noise, "--snr", one.snr};
    args.insert(args.end(), one.more.begin(), one.more.end());
    args.insert(args.end(), {s, r, path("1-" + one.output)});
    ASSERT_EQ(run_tool(args).status, ok);
    EXPECT_EQ(read_file(path(one.output)), read_file(path("1-" + one.output))) << one.output;
  }
  EXPECT_EQ(read_file(path("d-early.raw")), read_file(path("d-early1.raw")));
  const auto rows = report_rows(read_file(path("r.tsv")));
  ASSERT_EQ(rows.size(), 4u);
  const char* names[] = {"a.raw", "b.raw", "c.raw", "d.raw"};
  const char* ratios[] = {"3", "3", "7.5", "-2"};
  // Three jobs may finish in any order, but the report's rows must follow the list.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i].at("output"), path(names[i]));
    EXPECT_EQ(rows[i].at("snr_db"), ratios[i]);
  }
  EXPECT_EQ(rows[1].at("noise"), n2);
  EXPECT_EQ(rows[3].at("early"), path("d-early.raw"));
  // Resuming: a line is done only when its early target exists too.
  std::filesystem::remove(path("d-early.raw"));
  // All four outputs exist at this point and only the last line's early target is gone, so that
  // line alone is converted again and the other three are skipped.
  const auto resumed =
      run_tool({"--batch", l, "--rate", "16000", "--noise", n1, "--snr", "3", "--skip-existing"});
  ASSERT_EQ(resumed.status, ok) << resumed.err;
  EXPECT_NE(resumed.err.find("1 converted, 3 skipped"), std::string::npos) << resumed.err;
  EXPECT_EQ(read_file(path("d-early.raw")), read_file(path("d-early1.raw")));
}

TEST_F(RecipeBatch, BadFieldsAndSharedTargetsRefuseTheWholeList) {
  const std::string s = put("s.raw", noise_samples(100, 29));
  const std::string r = put("h.raw", noise_samples(10, 30));
  const std::string n = put("n.raw", noise_samples(50, 31));
  struct known {
    std::string line;
    std::string said;
  };
  // Each row pairs a faulty line with the words its refusal must contain. A ratio given as a range
  // must rise, so 9:1 is refused.
  const known table[] = {
      {s + "\t" + r + "\t" + path("a.raw") + "\t" + n, "needs an SNR"},
      {s + "\t" + r + "\t" + path("a.raw") + "\t\t5", "an SNR with no noise"},
      {s + "\t" + r + "\t" + path("a.raw") + "\t" + n + "\t9:1", "bad SNR '9:1'"},
      {s + "\t" + r + "\t" + path("a.raw") + "\t" + n + "\t1\t" + s, "is an input of line"},
      {s + "\t" + r + "\t" + path("a.raw") + "\t" + n + "\t1\t" + path("a.raw"),
       "is the output itself"},
      {s + "\t" + r + "\t" + path("a.raw") + "\t" + n + "\t1\t" + path("x.raw") +
           "\tr.raw\tz.raw\tmore",
       "found 9 fields"},
      {s + "\t" + r + "\t" + path("a.raw") + "\t" + path("a.raw") + "\t1", "is one of its inputs"},
      {s + "\t" + r + "\t" + path("a.raw") + "\t" + n + "\t1\t" + path("r.tsv"), "is the report"},
  };
  for (const known& k : table) {
    SCOPED_TRACE(k.said);
    // The second line is good and the faulty one comes first. Since b.raw must not appear either,
    // the whole list has to be checked before anything is converted.
    const std::string l = list({k.line, s + "\t" + r + "\t" + path("b.raw")});
    const auto run = run_tool({"--batch", l, "--report", path("r.tsv")});
    EXPECT_EQ(run.status, usage);
    EXPECT_NE(run.err.find(k.said), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(path("a.raw")));
    EXPECT_FALSE(std::filesystem::exists(path("b.raw")));
    EXPECT_FALSE(std::filesystem::exists(path("r.tsv")));
  }
  // An early target that is another line's output.
  const std::string l =
      list({s + "\t" + r + "\t" + path("a.raw") + "\t" + n + "\t1\t" + path("b.raw"),
            s + "\t" + r + "\t" + path("b.raw")});
  // Each of the two lines is valid alone; the clash shows only when the targets of all lines are
  // compared with each other.
  const auto run = run_tool({"--batch", l});
  EXPECT_EQ(run.status, usage);
  EXPECT_NE(run.err.find("the early target '" + path("b.raw") + "' is also the output of line 2"),
            std::string::npos)
      << run.err;
}

TEST_F(Recipe, RefusalsHaveTheirStatusesAndTouchNothing) {
  const std::string s = put("s.raw", noise_samples(100, 32));
  const std::string r = put("h.raw", noise_samples(10, 33));
  const std::string n = put("n.raw", noise_samples(50, 34));
  const std::string out = path("out.raw");
  struct known {
    std::vector<std::string> args;
    int status;
    std::string said;
  };
  // Raw files carry no rate, so whatever is given in time, the early window or an offset in
  // seconds, needs --rate. That is why the rows about clashing early targets pass it: without it
  // they would stop at the missing rate with status usage and never reach the check of the files.
  const known table[] = {
      {{"--noise", n, s, r, out}, usage, "--noise needs --snr"},
      {{"--snr", "3", s, r, out}, usage, "--snr goes with --noise"},
      {{"--noise-offset", "1", s, r, out}, usage, "--noise-offset goes with --noise"},
      {{"--noise", n, "--snr", "5:1", s, r, out}, usage, "bad value '5:1' for --snr"},
      {{"--noise", n, "--snr", "nan", s, r, out}, usage, "bad value 'nan' for --snr"},
      {{"--noise", n, "--snr", "1", "--noise-offset", "soon", s, r, out},
       usage,
       "bad value 'soon'"},
      {{"--seed", "-1", s, r, out}, usage, "bad value '-1' for --seed"},
      {{"--early", path("e.raw"), s, r, out}, usage, "needs the speech's rate"},
      {{"--noise", n, "--snr", "1", "--noise-offset", "0.5", s, r, out},
       usage,
       "a noise offset in seconds needs the speech's rate"},
      {{"--rate", "8000", "--early", out, s, r, out}, output_failed, "is the output itself"},
      {{"--rate", "8000", "--early", s, s, r, out},
       output_failed,
       "the early target '" + s + "' is one of the inputs"},
      {{"--rate", "8000", "--early", path("e.mp3"), s, r, out}, usage, "cannot write"},
      {{"--noise", n, "--snr", "1", s, r, n}, output_failed, "is one of the inputs"},
      {{"--report", s, s, r, out}, output_failed, "is one of the conversion's files"},
      {{"--report", out, s, r, out}, output_failed, "is one of the conversion's files"},
  };
  for (const known& k : table) {
    SCOPED_TRACE(k.said);
    const auto run = run_tool(k.args);
    EXPECT_EQ(run.status, k.status) << run.err;
    EXPECT_NE(run.err.find(k.said), std::string::npos) << run.err;
    // Holds even for the row whose output is the noise file, since out is then not named at all.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // A noise that can't be opened is said on standard error, not in the raw inputs' words.
  const auto missing = run_tool({"--noise", path("none.raw"), "--snr", "1", s, r, out});
  EXPECT_EQ(missing.status, input_failed);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("cannot open '" + path("none.raw") + "'"), std::string::npos);
}

TEST_F(Recipe, WithoutTheRecipesOptionsTheBytesAreAsBefore) {
  const std::string s = put("s.raw", noise_samples(5000, 35));
  const std::string r = put("h.raw", noise_samples(300, 36));
  ASSERT_EQ(run_tool({s, r, path("plain.raw")}).status, ok);
  // A seed with nothing to draw, a report, and --resample with raw inputs that state no rates must
  // each leave the samples alone.
  ASSERT_EQ(run_tool({"--seed", "5", "--report", path("r.tsv"), s, r, path("a.raw")}).status, ok);
  ASSERT_EQ(run_tool({"--resample", s, r, path("b.raw")}).status, ok);
  EXPECT_EQ(read_file(path("a.raw")), read_file(path("plain.raw")));
  EXPECT_EQ(read_file(path("b.raw")), read_file(path("plain.raw")));
}

}  // namespace
