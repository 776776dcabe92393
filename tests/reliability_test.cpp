// Values at the edges of what the recipe's options and the report take, through the built tool:
// offsets and ratios whose arithmetic leaves the doubles' or floats' range, ranges as wide as
// doubles go, the report's place and its rows across stops and resumes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "run_tool.h"
#include "tool_fixture.h"

namespace {

using test_support::read_file;
using test_support::run_tool;
using test_support::samples_of;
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

}  // namespace
