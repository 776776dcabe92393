// Options end to end, through the built binary: their grammar, --align and --level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

#include "audio_support.h"
#include "cli/exit_status.h"
#include "exact_convolution.h"
#include "random_samples.h"
#include "run_tool.h"
#include "tool_fixture.h"

namespace {

using test_support::read_file;
using test_support::run_tool;
using test_support::samples_of;
using samples = std::vector<std::int16_t>;

// Compared whole, newline included: --help must begin with it, and a run short of paths must print
// it and nothing more on standard output.
const std::string usage_line = "usage: tivorna.exe clean_speech.raw h.raw out.raw\n";

// Squares are taken and summed in double, so long inputs cannot overflow. The vector must not be
// empty, since the sum is divided by its size.
double rms(const samples& s) {
  double sum = 0;
  for (std::int16_t v : s) sum += double(v) * v;
  return std::sqrt(sum / double(s.size()));
}

class Options : public test_support::tool_fixture {};

TEST_F(Options, HelpAndVersion) {
  const auto help = run_tool({"--help"});
  EXPECT_EQ(help.status, tivorna::exit_ok);
  // rfind with position 0 can match only at the start, so this is a prefix test; the option list
  // may follow the usage line.
  EXPECT_EQ(help.out.rfind(usage_line, 0), 0u) << help.out;
  for (const char* option : {"--rate", "--align", "--level", "--batch", "--jobs", "--version"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  const auto version = run_tool({"--version"});
  EXPECT_EQ(version.status, tivorna::exit_ok);
  EXPECT_EQ(version.out.rfind("tivorna ", 0), 0u) << version.out;
}

TEST_F(Options, BadOptionsAreRefusedAndTouchNothing) {
  const std::string speech = put("speech.raw", {1, 2, 3});
  const std::string h = put("h.raw", {1});
  // Each row pairs the words given with a fragment the message must hold. For a bad value that is
  // mostly the value itself; for --jobs alone it is the option it lacks, --batch. Both "--level
  // max" and "--level=quiet" stand here so that the two ways of writing a value are refused alike.
  const struct {
    std::vector<std::string> options;
    std::string named;
  } cases[] = {{{"--loud"}, "--loud"},
               {{"--level", "max"}, "max"},
               {{"--level=quiet"}, "quiet"},
               {{"--rate", "0"}, "--rate"},
               {{"--rate", "16k"}, "16k"},
               {{"--jobs", "4"}, "--batch"},
               {{"--shard", "3/2", "--batch", "list"}, "3/2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[0]);
    std::vector<std::string> args = c.options;
    // Three paths follow the options in each case, so a refusal cannot come from missing paths.
    args.insert(args.end(), {speech, h, path("out.raw")});
    const auto run = run_tool(args);
    EXPECT_EQ(run.status, tivorna::exit_usage);
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    // The complaint goes to standard error alone, and no output file is begun before the options
    // are checked.
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(path("out.raw")));
  }
  // With fewer than three paths the usage line is all there is, options or not.
  const auto short_of_paths = run_tool({"--align", speech, h});
  // The exit status is the same as for a bad option, but here the usage line goes to standard
  // output.
  EXPECT_EQ(short_of_paths.status, tivorna::exit_usage);
  EXPECT_EQ(short_of_paths.out, usage_line);
}

TEST_F(Options, DoubleDashEndsTheOptions) {
  put("--speech.raw", {1000, -2000, 0, 0, 5});
  const std::string h = put("h.raw", {0, 0, 3});
  // The response delays by 2 and multiplies by 3, so the full convolution is 0, 0, 3000, -6000, 0,
  // 0, 15. The peak is 6000: 3000 / 6000 x 32767 = 16383.5, truncated to 16383, and -6000 becomes
  // -32767. The output is as long as the speech, five samples, so the 15 falls off the end.
  const samples want{0, 0, 16383, -32767, 0};
  std::error_code ignored;
  // The path must itself begin with dashes to test the separator, so the tool is started inside
  // the directory and given the bare name. The error_code form reports a failure through the
  // assertion below instead of throwing.
  std::filesystem::current_path(dir_, ignored);
  ASSERT_FALSE(ignored);
  const auto run = run_tool({"--", "--speech.raw", h, path("out.raw")});
  // The working directory belongs to the whole test process, so it is moved away before the
  // checks, whatever their result; later tests would otherwise start in this test's directory.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  EXPECT_EQ(run.status, tivorna::exit_ok) << run.err;
  EXPECT_EQ(samples_of(read_file(path("out.raw"))), want);
}

// The direct sum from index p on, scaled by its peak over the whole convolution.
samples aligned_want(const std::vector<std::int64_t>& exact, std::size_t p, std::size_t frames) {
  // The peak is sought over the whole convolution, including what lies before p and after the
  // output's end, so a loud part that is cut off still sets the scale. The cast truncates toward
  // zero. Callers must keep p + frames within the convolution, and the convolution must not be all
  // zeros.
  std::int64_t peak = 0;
  for (std::int64_t v : exact) peak = std::max(peak, v < 0 ? -v : v);
  samples want(frames);
  for (std::size_t i = 0; i < frames; ++i)
    want[i] = static_cast<std::int16_t>(double(exact[p + i]) / double(peak) * 32767.0);
  return want;
}

// One unit of slack is needed because values are truncated: a tiny rounding difference next to a
// whole number moves the result to its neighbour. A failed assertion leaves only this helper, and
// the calling test goes on.
void expect_within_one(const samples& got, const samples& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_LE(std::abs(got[i] - want[i]), 1) << i;
}

TEST_F(Options, AlignStartsAtTheDirectPath) {
  const samples speech = test_support::random_samples(3000, 1, 20000);
  const std::size_t k = 500;
  // The first tap, one inside and the last. With p = 499 the output reads 499 + 3000 = 3499
  // samples into the convolution, exactly its length of 3000 + 500 - 1.
  for (const std::size_t p : {std::size_t{0}, std::size_t{137}, k - 1}) {
    SCOPED_TRACE(p);
    samples h = test_support::random_samples(k, 2, 3000);
    h[p] = -30000;  // the direct path, and a later sample as loud that must not count
    // Left out when the direct path is the last tap, which this would overwrite with the opposite
    // sign.
    if (p + 1 < k) h[k - 1] = 30000;
    const auto run =
        run_tool({"--align", put("speech.raw", speech), put("h.raw", h), path("o.raw")});
    ASSERT_EQ(run.status, tivorna::exit_ok) << run.err;
    expect_within_one(samples_of(read_file(path("o.raw"))),
                      aligned_want(test_support::exact_convolution(speech, h), p, speech.size()));
  }
}

// The two peaks are equally loud but 50 samples apart. Both channels must start at index 40, the
// earlier peak, so the right channel's direct sound still arrives at output frame 90 - 40 = 50.
// Aligning each channel to its own peak would erase that delay.
TEST_F(Options, AlignKeepsTheDelaysBetweenResponseChannels) {
  const samples speech = test_support::random_samples(2000, 3, 20000);
  samples left = test_support::random_samples(300, 4, 2000);
  samples right = test_support::random_samples(300, 5, 2000);
  left[40] = 25000;
  right[90] = 25000;
  test_support::write_audio(path("h.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2,
                            test_support::interleave({left, right}));
  test_support::write_audio(path("speech.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, speech);
  const auto run = run_tool({"--align", path("speech.wav"), path("h.wav"), path("o.raw")});
  ASSERT_EQ(run.status, tivorna::exit_ok) << run.err;
  const samples out = samples_of(read_file(path("o.raw")));
  const auto exact_left = test_support::exact_convolution(speech, left);
  const auto exact_right = test_support::exact_convolution(speech, right);
  // One peak is shared by both channels, which keeps their relative loudness; scaling each by its
  // own would change the balance.
  std::int64_t peak = 0;
  for (const auto* e : {&exact_left, &exact_right})
    for (std::int64_t v : *e) peak = std::max(peak, v < 0 ? -v : v);
  // The raw output is interleaved: frame i has its left sample at 2i and its right one at 2i + 1.
  // Both expected values start at 40, never at 90.
  for (std::size_t i = 0; i < speech.size(); ++i) {
    const double want_left = double(exact_left[40 + i]) / double(peak) * 32767.0;
    const double want_right = double(exact_right[40 + i]) / double(peak) * 32767.0;
    ASSERT_LE(std::fabs(out[2 * i] - std::trunc(want_left)), 1) << i;
    ASSERT_LE(std::fabs(out[2 * i + 1] - std::trunc(want_right)), 1) << i;
  }
}

TEST_F(Options, SpeechLevelMatchesTheSpeechOrIsLimitedAtFullScale) {
  const samples h = test_support::random_samples(400, 6, 8000);
  const samples quiet = test_support::random_samples(4000, 7, 300);
  const auto matched =
      run_tool({"--level", "speech", put("quiet.raw", quiet), put("h.raw", h), path("o.raw")});
  ASSERT_EQ(matched.status, tivorna::exit_ok) << matched.err;
  // An empty standard error shows that the gain was not limited, so the comparison of levels below
  // is a fair one.
  EXPECT_EQ(matched.err, "");
  const samples out = samples_of(read_file(path("o.raw")));
  ASSERT_EQ(out.size(), quiet.size());
  EXPECT_NEAR(rms(out), rms(quiet), 1.0);  // truncation takes less than a unit off each sample

  // A loud speech through a response that concentrates it would go past full scale.
  samples loud = test_support::random_samples(4000, 8, 30000);
  samples focusing(400, 0);
  // The response is the first 400 speech samples reversed, at about an eighth of their size. At
  // output index 399 each tap therefore meets the sample it was made from, the products all have
  // the same sign, and they add up to one very high peak that forces the limit.
  for (std::size_t i = 0; i < focusing.size(); ++i) focusing[i] = loud[399 - i] / 8;
  const auto limited = run_tool(
      {"--level=speech", put("loud.raw", loud), put("focus.raw", focusing), path("l.raw")});
  ASSERT_EQ(limited.status, tivorna::exit_ok) << limited.err;
  // Limiting is reported on standard error but is no failure: the status stays exit_ok.
  EXPECT_NE(limited.err.find("dB"), std::string::npos) << limited.err;
  // Limited, the gain is the peak rule's, to the bit.
  ASSERT_EQ(run_tool({path("loud.raw"), path("focus.raw"), path("peak.raw")}).status,
            tivorna::exit_ok);
  EXPECT_EQ(read_file(path("l.raw")), read_file(path("peak.raw")));

  // Silent speech has a level of zero and a convolution without a peak, so no gain can be derived
  // from either. The run must still succeed and write 500 zeros.
  const auto silent = run_tool(
      {"--level", "speech", put("silent.raw", samples(500, 0)), put("h.raw", h), path("s.raw")});
  ASSERT_EQ(silent.status, tivorna::exit_ok) << silent.err;
  EXPECT_EQ(samples_of(read_file(path("s.raw"))), samples(500, 0));
}

TEST_F(Options, DefaultsChangeNothing) {
  const std::string speech = put("speech.raw", test_support::random_samples(2000, 9, 20000));
  const std::string h = put("h.raw", test_support::random_samples(300, 10, 20000));
  ASSERT_EQ(run_tool({speech, h, path("plain.raw")}).status, tivorna::exit_ok);
  // Both the default level and the separator are spelled out here, and the file must equal the one
  // made without them byte for byte.
  ASSERT_EQ(run_tool({"--level", "peak", "--", speech, h, path("explicit.raw")}).status,
            tivorna::exit_ok);
  EXPECT_EQ(read_file(path("plain.raw")), read_file(path("explicit.raw")));
}

}  // namespace

namespace {

class OptionsAfterTheRawForm : public test_support::tool_fixture {
 protected:
  // Each call writes the same list.tsv, replacing the previous list, so a run that needs the
  // earlier one must come before the next call.
  std::string list(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    test_support::write_file(path("list.tsv"), text);
    return path("list.tsv");
  }
};

// The raw form ignores what follows its third path; an option there is said, nothing else
// changes.
TEST_F(OptionsAfterTheRawForm, AnOptionAfterThePathsIsSaidAndChangesNothing) {
  const std::string speech = put("speech.raw", {1000, -2000, 0, 0, 5});
  const std::string h = put("h.raw", {0, 0, 3});
  const auto plain = run_tool({speech, h, path("plain.raw")});
  // The response's peak is at index 2, so an --align that took effect would drop the two leading
  // zeros and the files would differ.
  const auto late = run_tool({speech, h, path("late.raw"), "--align"});
  EXPECT_EQ(late.status, plain.status);
  EXPECT_EQ(late.out, plain.out);
  EXPECT_EQ(read_file(path("late.raw")), read_file(path("plain.raw")));
  EXPECT_EQ(late.err, "tivorna: ignored '--align': options come before the paths\n");
  // A fourth word that does not look like an option is ignored without a message.
  EXPECT_EQ(run_tool({speech, h, path("more.raw"), "notes.txt"}).err, "");
}

TEST_F(OptionsAfterTheRawForm, ABatchRefusesANoiseOffsetNoLineUses) {
  const std::string s = put("s.raw", {1, 2, 3, 4});
  const std::string h = put("h.raw", {1});
  const std::string n = put("n.raw", {5, -5, 5, -5});
  const std::string plain = list({s + "\t" + h + "\t" + path("a.raw")});
  // An offset of 0 would change nothing even with a noise, yet it is refused like the others.
  for (const char* offset : {"0", "0.5", "random"}) {
    SCOPED_TRACE(offset);
    const auto run = run_tool({"--batch", plain, "--rate", "8000", "--noise-offset", offset});
    EXPECT_EQ(run.status, tivorna::exit_usage);
    EXPECT_NE(run.err.find(plain + ": --noise-offset goes with a noise, and no line has one"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(path("a.raw")));
  }
  // This replaces the list that the refused runs used. Only the first line has the noise and SNR
  // fields, and one such line is enough for the offset to be accepted. At 8000 Hz, 0.0005 s is 4
  // samples, the whole length of n.raw.
  const std::string noisy = list({s + "\t" + h + "\t" + path("a.raw") + "\t" + n + "\t10",
                                  s + "\t" + h + "\t" + path("b.raw")});
  const auto run = run_tool({"--batch", noisy, "--rate", "8000", "--noise-offset", "0.0005"});
  EXPECT_EQ(run.status, tivorna::exit_ok) << run.err;
}

// One --early for every line names one file for all: each line is told it is the early target
// of the others, not their output.
TEST_F(OptionsAfterTheRawForm, OneEarlyTargetForTwoLinesIsNamedAsTheEarlyTarget) {
  const std::string s = put("s.raw", {1, 2, 3, 4});
  const std::string h = put("h.raw", {1});
  const std::string l =
      list({s + "\t" + h + "\t" + path("a.raw"), s + "\t" + h + "\t" + path("b.raw")});
  // The two outputs differ, so e.raw is the only file the lines share and the only possible clash.
  const auto run = run_tool({"--batch", l, "--rate", "8000", "--early", path("e.raw")});
  EXPECT_EQ(run.status, tivorna::exit_usage);
  EXPECT_NE(run.err.find(":1: the early target '" + path("e.raw") +
                         "' is also the early target of line 2"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("is also the output of"), std::string::npos) << run.err;
}

// A link that leads nowhere names where it points, in a single run as in a batch: a report
// through one to the output is the output.
TEST_F(OptionsAfterTheRawForm, TheSingleRunAndTheBatchKnowOneFileByOneRule) {
  const std::string s = put("s.raw", {1, 2, 3, 4});
  const std::string h = put("h.raw", {1});
  // The link is made while out.raw does not exist, so the two names can be matched only by
  // following where the link points, not by comparing existing files.
  std::filesystem::create_symlink(path("out.raw"), path("report-link"));
  const auto single = run_tool({"--report", path("report-link"), s, h, path("out.raw")});
  EXPECT_EQ(single.status, tivorna::exit_output_failed);
  EXPECT_NE(single.err.find("is one of the conversion's files"), std::string::npos) << single.err;
  EXPECT_FALSE(std::filesystem::exists(path("out.raw")));
  // The same clash is a usage error in a batch, while the single run ends with exit_output_failed;
  // neither leaves an output behind.
  const auto batch = run_tool(
      {"--batch", list({s + "\t" + h + "\t" + path("out.raw")}), "--report", path("report-link")});
  EXPECT_EQ(batch.status, tivorna::exit_usage);
  EXPECT_NE(batch.err.find("is the report"), std::string::npos) << batch.err;
  EXPECT_FALSE(std::filesystem::exists(path("out.raw")));
}

}  // namespace
