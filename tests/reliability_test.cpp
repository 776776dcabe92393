// Values at the edges of what the recipe's options and the report take, through the built tool:
// offsets and ratios whose arithmetic leaves the doubles' or floats' range, ranges as wide as
// doubles go, the report's place and its rows across stops and resumes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "address_space.h"
#include "audio_support.h"
#include "run_tool.h"
#include "tool_fixture.h"

namespace {

using test_support::address_space_limits_hold;
using test_support::read_file;
using test_support::run_tool;
using test_support::samples_of;
using test_support::write_file;
using samples = std::vector<std::int16_t>;

enum : int { ok = 0, input_failed = 1, usage = 2, output_failed = 3 };

samples noisy(std::size_t count, unsigned seed, int amplitude = 10000) {
  samples s(count);
  for (std::size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] =
        static_cast<std::int16_t>(static_cast<int>((seed >> 16) % (2 * amplitude + 1)) - amplitude);
  }
  return s;
}

bool all_zero(const samples& s) {
  for (const std::int16_t v : s)
    if (v != 0) return false;
  return true;
}

class Reliability : public test_support::tool_fixture {};

// An offset whose product with the rate passes the doubles' range has no sample to start from:
// refused, never read past the noise's end.
TEST_F(Reliability, AnOffsetBeyondTheDoublesRangeIsRefused) {
  const std::string s = put("s.raw", noisy(2000, 1));
  const std::string r = put("h.raw", noisy(50, 2));
  const std::string n = put("n.raw", noisy(700, 3));
  for (const char* offset : {"1e308", "-1e308", "1.7976931348623157e308"}) {
    SCOPED_TRACE(offset);
    const auto run = run_tool({"--rate", "16000", "--noise", n, "--snr", "5", "--noise-offset",
                               offset, s, r, path("out.raw")});
    EXPECT_EQ(run.status, input_failed) << run.err;
    EXPECT_NE(run.err.find("noise offset"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(path("out.raw")).size(), 0u);
  }
  // The largest that still counts: 1e300 s at 16 kHz, a whole number of samples, mod 700.
  const auto run = run_tool({"--rate", "16000", "--noise", n, "--snr", "5", "--noise-offset",
                             "1e300", "--report", path("r.tsv"), s, r, path("out.raw")});
  EXPECT_EQ(run.status, ok) << run.err;
  EXPECT_NE(read_file(path("r.tsv")).find('\t'), std::string::npos);
}

// A ratio whose mix the conversion can't hold is refused on either path, the one transform and
// the blocks past 2^20 samples alike; one it can hold gives the noise at full scale on both.
TEST_F(Reliability, ARatioBeyondTheMixesRangeIsRefusedOnEveryPath) {
  const std::string r = put("h.raw", noisy(64, 5, 3000));
  const std::string n = put("n.raw", noisy(4096, 6));
  for (const std::size_t length : {std::size_t{30000}, (std::size_t{1} << 20) + 1000}) {
    SCOPED_TRACE(length);
    const std::string s = put("s.raw", noisy(length, 4, 3000));
    for (const char* snr : {"-700", "-3000", "-1000:-700"}) {
      SCOPED_TRACE(snr);
      const auto run = run_tool({"--noise", n, "--snr", snr, s, r, path("out.raw")});
      EXPECT_EQ(run.status, input_failed) << run.err;
      EXPECT_NE(run.err.find("cannot be brought to that ratio"), std::string::npos) << run.err;
    }
    const auto held = run_tool({"--noise", n, "--snr", "-600", s, r, path("out.raw")});
    ASSERT_EQ(held.status, ok) << held.err;
    const samples out = samples_of(read_file(path("out.raw")));
    ASSERT_EQ(out.size(), length);
    EXPECT_FALSE(all_zero(out));
    int peak = 0;
    for (const std::int16_t v : out) peak = std::max(peak, std::abs(int(v)));
    EXPECT_EQ(peak, 32767);
  }
}

// A range as wide as the doubles go draws over all of it, not its top alone.
TEST_F(Reliability, ARangeAsWideAsTheDoublesDrawsOverAllOfIt) {
  const std::string s = put("s.raw", noisy(500, 7));
  const std::string r = put("h.raw", noisy(20, 8));
  const std::string n = put("n.raw", noisy(300, 9));
  int below_zero = 0;
  for (int seed = 0; seed < 8; ++seed) {
    const auto run = run_tool({"--noise", n, "--snr=-1e308:1e308", "--seed", std::to_string(seed),
                               "--report", path("r.tsv"), s, r, path("out.raw")});
    ASSERT_TRUE(run.status == ok || run.status == input_failed) << run.err;
    if (run.status != ok) {
      ++below_zero;  // a ratio far below zero can't be reached
      continue;
    }
    const std::string report = read_file(path("r.tsv"));
    EXPECT_EQ(report.find("1e+308"), std::string::npos) << report;
  }
  EXPECT_GT(below_zero, 0);
  EXPECT_LT(below_zero, 8);
}

// A speech whose early target passes full scale at the output's scale (see the recipe's tests).
struct loud_early {
  samples speech = samples(3000, 10);
  samples response = samples(200, 0);
  loud_early() {
    std::fill(speech.begin() + 200, speech.begin() + 2800, std::int16_t{1000});
    response[0] = 10000;
    response[100] = -10000;
  }
};

// Every line a single run says, the batch says for that line.
TEST_F(Reliability, ABatchSaysTheEarlyTargetsLoweredScaleAsASingleRunDoes) {
  const loud_early in;
  const std::string s = put("s.raw", in.speech), r = put("h.raw", in.response);
  const auto single = run_tool({"--rate", "1000", "--early", path("e.raw"), s, r, path("out.raw")});
  ASSERT_EQ(single.status, ok) << single.err;
  const std::string said = "the early target would pass full scale";
  ASSERT_NE(single.err.find(said), std::string::npos) << single.err;
  const std::string list =
      put_bytes("list.tsv", s + "\t" + r + "\t" + path("b.raw") + "\t\t\t" + path("be.raw") + "\n");
  const auto batch = run_tool({"--batch", list, "--rate", "1000", "--no-progress"});
  ASSERT_EQ(batch.status, ok) << batch.err;
  EXPECT_NE(batch.err.find("tivorna: " + list + ":1: " + said), std::string::npos) << batch.err;
  EXPECT_EQ(read_file(path("b.raw")), read_file(path("out.raw")));
}

// The report replaces no file the batch reads: the list least of all.
TEST_F(Reliability, AReportNamedAsTheListIsRefused) {
  const std::string s = put("s.raw", noisy(300, 11)), r = put("h.raw", noisy(20, 12));
  const std::string text = s + "\t" + r + "\t" + path("o.raw") + "\n";
  const std::string list = put_bytes("list.tsv", text);
  std::filesystem::create_symlink(list, path("link.tsv"));
  for (const std::string& report : {list, path("link.tsv"), path("./list.tsv")}) {
    SCOPED_TRACE(report);
    const auto run = run_tool({"--batch", list, "--report", report, "--no-progress"});
    EXPECT_EQ(run.status, usage) << run.err;
    EXPECT_NE(run.err.find("is the list itself"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(list), text);
    EXPECT_FALSE(std::filesystem::exists(path("o.raw")));
  }
}

// A path the report can't hold is refused by the batch as by a single run, before anything is
// converted; without a report it is converted as it is.
TEST_F(Reliability, APathWithACarriageReturnIsRefusedForTheReportAlike) {
  const std::string s = put("s.raw", noisy(300, 13)), r = put("h.raw", noisy(20, 14));
  const std::string odd = path("o\rut.raw");
  const auto single = run_tool({"--report", path("r.tsv"), s, r, odd});
  EXPECT_EQ(single.status, usage) << single.err;
  EXPECT_NE(single.err.find("may hold no tab or line end"), std::string::npos);
  const std::string list = put_bytes("list.tsv", s + "\t" + r + "\t" + odd + "\r\n");
  const auto batch = run_tool({"--batch", list, "--report", path("r.tsv"), "--no-progress"});
  EXPECT_EQ(batch.status, usage) << batch.err;
  EXPECT_NE(batch.err.find(list + ":1: cannot report"), std::string::npos) << batch.err;
  EXPECT_FALSE(std::filesystem::exists(odd));
  EXPECT_FALSE(std::filesystem::exists(path("r.tsv")));
  const auto plain = run_tool({"--batch", list, "--no-progress"});
  EXPECT_EQ(plain.status, ok) << plain.err;
  EXPECT_TRUE(std::filesystem::exists(odd));
}

// An early target's format that can't hold the rate is refused before anything is written, as
// an output's is: up front where the rate is given, before the outputs are written where it
// comes from the speech's header.
TEST_F(Reliability, AnEarlyTargetsRateItsFormatCantHoldIsRefusedUpFront) {
  const std::string s = put("s.raw", noisy(300, 15)), r = put("h.raw", noisy(20, 16));
  const auto single =
      run_tool({"--rate", "700000", "--early", path("e.flac"), s, r, path("out.raw")});
  EXPECT_EQ(single.status, usage) << single.err;
  EXPECT_NE(single.err.find("cannot write '" + path("e.flac") + "' at 700000 Hz"),
            std::string::npos)
      << single.err;
  EXPECT_FALSE(std::filesystem::exists(path("out.raw")));
  EXPECT_FALSE(std::filesystem::exists(path("e.flac")));
  const std::string list =
      put_bytes("list.tsv", s + "\t" + r + "\t" + path("o.raw") + "\t\t\t" + path("e.flac") + "\n");
  const auto batch = run_tool({"--batch", list, "--rate", "700000", "--no-progress"});
  EXPECT_EQ(batch.status, usage) << batch.err;
  EXPECT_NE(batch.err.find(list + ":1: cannot write"), std::string::npos) << batch.err;
  EXPECT_FALSE(std::filesystem::exists(path("o.raw")));
  // The rate of a WAV speech: known once its header is read, before any output is written.
  test_support::write_audio(path("s.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 700000, 1,
                            noisy(300, 17));
  const auto from_header = run_tool({"--early", path("e.flac"), path("s.wav"), r, path("out.raw")});
  EXPECT_EQ(from_header.status, output_failed) << from_header.err;
  EXPECT_NE(from_header.err.find("holds no rate of 700000 Hz"), std::string::npos)
      << from_header.err;
  EXPECT_EQ(read_file(path("out.raw")).size(), 0u);
  EXPECT_EQ(read_file(path("e.flac")).size(), 0u);
}

// The report follows the outputs' rules: through a link the file it names is replaced, and a
// device is written as it is, in a single run and in a batch alike.
TEST_F(Reliability, TheReportGoesWhereItsPathLeadsAsAnOutputDoes) {
  const std::string s = put("s.raw", noisy(300, 18)), r = put("h.raw", noisy(20, 19));
  const std::string list = put_bytes("list.tsv", s + "\t" + r + "\t" + path("b.raw") + "\n");
  std::filesystem::create_directory(path("kept"));
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batch" : "single run");
    const auto run_with = [&](const std::string& report) {
      return batch ? run_tool({"--batch", list, "--report", report, "--no-progress"})
                   : run_tool({"--report", report, s, r, path("out.raw")});
    };
    std::filesystem::remove(path("kept/r.tsv"));
    std::filesystem::remove(path("link.tsv"));
    write_file(path("kept/r.tsv"), "old");
    std::filesystem::permissions(path("kept/r.tsv"), std::filesystem::perms(0640));
    std::filesystem::create_symlink(path("kept/r.tsv"), path("link.tsv"));
    const auto linked = run_with(path("link.tsv"));
    ASSERT_EQ(linked.status, ok) << linked.err;
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.tsv")));
    EXPECT_EQ(read_file(path("kept/r.tsv")).rfind("output\tscale", 0), 0u);
    EXPECT_EQ(std::filesystem::status(path("kept/r.tsv")).permissions(),
              std::filesystem::perms(0640));
    // A pipe of the test's own (a renamed report would make it a plain file; never try that
    // on /dev/null, which a process of root's would replace): its reader is there before the
    // run, and reads what the run left in it.
    std::filesystem::remove(path("pipe"));
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    const int reader = open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const auto piped = run_with(path("pipe"));
    EXPECT_EQ(piped.status, ok) << piped.err;
    EXPECT_TRUE(std::filesystem::is_fifo(path("pipe")));
    char text[4096];
    const ssize_t got = read(reader, text, sizeof text);
    close(reader);
    ASSERT_GT(got, 0);
    EXPECT_EQ(std::string(text, std::size_t(got)).rfind("output\tscale", 0), 0u);
  }
}

// The report's rows, each line's output first: the header left out.
std::vector<std::string> report_outputs(const std::string& text) {
  std::vector<std::string> outputs;
  std::size_t at = text.find('\n');
  while (at != std::string::npos && at + 1 < text.size()) {
    const std::size_t end = text.find('\n', at + 1);
    const std::string row = text.substr(at + 1, end - at - 1);
    outputs.push_back(row.substr(0, row.find('\t')));
    at = end;
  }
  return outputs;
}

// Whatever a batch converted is in its report, across a stop by a signal and a resume with
// --skip-existing: the resumed batch keeps the rows of the lines it skips, in the list's order.
TEST_F(Reliability, TheReportHoldsEveryLineConvertedAcrossStopsAndResumes) {
  // Lines of a transform of 2^18 points: tens of milliseconds each, hundreds of them.
  const std::string s = put("s.raw", noisy(200000, 20));
  const std::string h = put("h.raw", noisy(16000, 21));
  std::filesystem::create_directory(path("out"));
  std::string text;
  std::vector<std::string> outputs;
  for (int i = 0; i < 300; ++i) {
    outputs.push_back(path("out/" + std::to_string(i) + ".raw"));
    text += s + "\t" + h + "\t" + outputs.back() + "\n";
  }
  const std::string list = put_bytes("list.tsv", text);
  const std::string report = path("report.tsv");
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    test_support::run_options options;
    options.signal = signal_number;
    options.signal_when_exists = outputs[0];
    const auto stopped = run_tool(
        {"--batch", list, "--skip-existing", "--jobs", "3", "--report", report, "--no-progress"},
        options);
    ASSERT_EQ(stopped.signal, signal_number) << stopped.status << stopped.err;
    std::vector<std::string> made;
    for (const std::string& o : outputs)
      if (std::filesystem::exists(o)) made.push_back(o);
    ASSERT_LT(made.size(), outputs.size());
    // Every output there has its row, and no other row is there.
    EXPECT_EQ(report_outputs(read_file(report)), made) << stopped.err;
    std::filesystem::remove(outputs[0]);  // to be made again, with the rest
  }
  const auto resumed =
      run_tool({"--batch", list, "--skip-existing", "--report", report, "--no-progress"});
  ASSERT_EQ(resumed.status, ok) << resumed.err;
  EXPECT_EQ(report_outputs(read_file(report)), outputs);
  // Run anew, without --skip-existing, a batch's report holds its own run's lines alone.
  const std::string one = put_bytes("one.tsv", s + "\t" + h + "\t" + outputs[7] + "\n");
  ASSERT_EQ(run_tool({"--batch", one, "--report", report, "--no-progress"}).status, ok);
  EXPECT_EQ(report_outputs(read_file(report)), std::vector<std::string>{outputs[7]});
}

// A helper whose memory can't be had is one fewer helper: where one thread converts, 64 do, with
// the same bytes (measured: 1.5M samples through 50,000 convert on one thread under 150 MB of
// address space, where 64 helpers each asking 2 MiB of frames once failed).
TEST_F(Reliability, HelpersWhoseMemoryCantBeHadAreFewerHelpers) {
  if (!address_space_limits_hold) GTEST_SKIP() << "no address-space limit under the sanitizers";
  const std::string s = put("s.raw", noisy(1500000, 22, 8000));
  const std::string h = put("h.raw", noisy(50000, 23, 3000));
  test_support::run_options tight;
  tight.memory_limit = 150000ull << 10;
  const auto one = run_tool({"--threads", "1", s, h, path("one.raw")}, tight);
  ASSERT_EQ(one.status, ok) << one.err;
  const auto many = run_tool({"--threads", "64", s, h, path("many.raw")}, tight);
  ASSERT_EQ(many.status, ok) << many.err;
  EXPECT_EQ(read_file(path("many.raw")), read_file(path("one.raw")));
}

// The full linear convolution in 64-bit integers, exact: the loop over the response outside, so
// that the inner one runs over contiguous samples.
std::vector<std::int64_t> exact_convolution(const samples& x, const samples& h) {
  std::vector<std::int64_t> y(x.size() + h.size() - 1, 0);
  for (std::size_t k = 0; k < h.size(); ++k) {
    const std::int64_t hk = h[k];
    if (hk == 0) continue;
    std::int64_t* out = y.data() + k;
    for (std::size_t n = 0; n < x.size(); ++n) out[n] += hk * x[n];
  }
  return y;
}

// The largest distance of the output from the exact convolution scaled by the peak rule, less
// the truncation toward zero (an output sample is right when it is the truncated exact value or
// a unit away from it).
long long largest_miss(const samples& out, const std::vector<std::int64_t>& exact) {
  std::int64_t peak = 0;
  for (const std::int64_t v : exact) peak = std::max(peak, v < 0 ? -v : v);
  long long largest = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const long long truncated =
        static_cast<long long>(std::trunc(static_cast<long double>(exact[i]) * 32767 / peak));
    largest = std::max(largest, std::llabs(out[i] - truncated));
  }
  return largest;
}

// The bundled speech looped to the length asked, with a DC offset, and a room of one second at
// 16 kHz: a decaying noise after a direct path, its peak as given.
samples speech_of(std::size_t count, int offset) {
  const samples speech =
      samples_of(read_file(std::string(TIVORNA_SOURCE_DIR) + "/data/speech.raw"));
  samples looped(count);
  for (std::size_t i = 0; i < count; ++i)
    looped[i] =
        static_cast<std::int16_t>(std::clamp(speech[i % speech.size()] + offset, -32768, 32767));
  return looped;
}

samples room_of(std::size_t count, int peak) {
  samples h = noisy(count, 24, peak);
  for (std::size_t k = 0; k < count; ++k)
    h[k] = static_cast<std::int16_t>(h[k] * std::exp(-6.9 * double(k) / 4000.0));
  std::fill(h.begin(), h.begin() + 40, std::int16_t{0});
  h[40] = static_cast<std::int16_t>(peak);
  return h;
}

// The default arithmetic's own limit is said, with its figure and --fast, where it may pass one
// unit, the bytes and the status as they were; for ordinary speech, measured against the exact
// convolution to be within one unit, nothing is said.
TEST_F(Reliability, TheDefaultArithmeticsLimitIsSaidWhereItPassesOneUnit) {
  const std::string said = "the default arithmetic's rounding may put samples up to ";
  struct known {
    const char* what;
    samples x;
    samples h;
  };
  const known loud[] = {
      {"constant 32767 through [1, -1]", samples(100000, 32767), samples{1, -1}},
      {"a DC offset of 20000 through a room of peak 300", speech_of(1000000, 20000),
       room_of(1000, 300)},
  };
  for (const known& k : loud) {
    SCOPED_TRACE(k.what);
    const std::string s = put("s.raw", k.x), h = put("h.raw", k.h);
    const auto run = run_tool({s, h, path("out.raw")});
    EXPECT_EQ(run.status, ok) << run.err;
    EXPECT_EQ(run.err.rfind("tivorna: " + said, 0), 0u) << run.err;
    EXPECT_NE(run.err.find("--fast keeps every sample within one unit\n"), std::string::npos);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    const std::vector<std::int64_t> exact = exact_convolution(k.x, k.h);
    EXPECT_GT(largest_miss(samples_of(read_file(path("out.raw"))), exact), 1);  // as it says
    const auto fast = run_tool({"--fast", s, h, path("fast.raw")});
    EXPECT_EQ(fast.err, "");
    EXPECT_LE(largest_miss(samples_of(read_file(path("fast.raw"))), exact), 1);
  }
  // Sixty seconds of speech through a room of one second, with a DC offset of 2000 (without one
  // the error is smaller still).
  const samples x = speech_of(960000, 2000);
  const samples h = room_of(16000, 20000);
  const auto run = run_tool({put("s.raw", x), put("h.raw", h), path("out.raw")});
  EXPECT_EQ(run.status, ok) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_LE(largest_miss(samples_of(read_file(path("out.raw"))), exact_convolution(x, h)), 1);
}

// The report is written where its path leads, so a link that leads nowhere may not lead where a
// line's output goes: the list is refused, as for a report named as the output itself.
TEST_F(Reliability, AReportLinkLeadingToAnOutputIsRefused) {
  const std::string s = put("s.raw", noisy(300, 25)), r = put("h.raw", noisy(20, 26));
  std::filesystem::create_symlink(path("o.raw"), path("report.tsv"));
  const std::string list = put_bytes("list.tsv", s + "\t" + r + "\t" + path("o.raw") + "\n");
  const auto run = run_tool({"--batch", list, "--report", path("report.tsv"), "--no-progress"});
  EXPECT_EQ(run.status, usage) << run.err;
  EXPECT_NE(run.err.find("is the report"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(path("o.raw")));
  const auto single = run_tool({"--report", path("report.tsv"), s, r, path("o.raw")});
  EXPECT_EQ(single.status, output_failed) << single.err;
  EXPECT_NE(single.err.find("is one of the conversion's files"), std::string::npos) << single.err;
  EXPECT_FALSE(std::filesystem::exists(path("o.raw")));
}

}  // namespace
