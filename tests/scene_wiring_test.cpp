// Noise scenes through the built tool: --noises with its count, ratios and kinds, the noise
// report, and point noises through another response of the speech's room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "random_samples.h"
#include "run_tool.h"
#include "text_lines.h"
#include "tool_fixture.h"

namespace {

using test_support::lines_of;
using test_support::pseudo_random;
using test_support::read_file;
using test_support::run_tool;
using test_support::samples_of;

// Splits at tabs and keeps empty columns, so the indexes stay those of the header.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  // getline gives no field after a final tab, so the empty last one is added by hand: a, tab, b,
  // tab makes three fields. An empty line gives none.
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

class SceneWiring : public test_support::tool_fixture {
 protected:
  void SetUp() override {
    tool_fixture::SetUp();
    put("s.raw", pseudo_random(4000, 1, 9000));
    std::vector<std::int16_t> h = pseudo_random(900, 2, 3000);
    // A strong first sample stands far above the rest, which come from a call with 3000 as its
    // bound, much as direct sound stands above a room's reflections.
    h[0] = 30000;
    put("h.raw", h);
    // The two noises lie on either side of the speech's 4000 frames: n1 with 2500 ends before the
    // speech does, n2 with 7000 is longer.
    put("n1.raw", pseudo_random(2500, 3, 8000));
    put("n2.raw", pseudo_random(7000, 4, 4000));
    put("impulse.raw", {1});
  }

  // Puts the rate ahead of the arguments of each run, since raw files carry no header to read it
  // from.
  test_support::tool_run tool(std::vector<std::string> args) {
    args.insert(args.begin(), {"--rate", "16000"});
    return run_tool(args);
  }
};

// One background noise through --noises is --noise at the ratio and offset it drew.
TEST_F(SceneWiring, OneBackgroundNoiseGivesTheBytesOfNoise) {
  put_bytes("one.tsv", "babble\t" + path("n1.raw") + "\tbackground\n");
  // The ratios are kept as text because the same string goes in as an option and is compared with
  // the report's column.
  for (const char* snr : {"10", "-3.5"}) {
    auto run = tool({"--noises", path("one.tsv"), "--snr", snr, "--seed", "9", "--noise-report",
                     path("nr.tsv"), path("s.raw"), path("h.raw"), path("o.raw")});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = lines_of(read_file(path("nr.tsv")));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "output\tindex\tnoise\tkind\tresponse\tstart\toffset\tsnr_db\tgain");
    const auto row = fields_of(rows[1]);
    ASSERT_EQ(row.size(), 9u);
    EXPECT_EQ(row[0], path("o.raw"));
    EXPECT_EQ(row[2], "babble");
    EXPECT_EQ(row[7], snr);
    // Read before the second run, which writes to the same path and would replace these bytes.
    const std::string scene = read_file(path("o.raw"));
    std::ostringstream seconds;
    // The option takes seconds but the report gives frames. Seventeen digits carry the quotient
    // through text unchanged, so frame 1234 goes out as 0.077125 and comes back as frame 1234;
    // fewer digits could land on a neighbouring frame.
    seconds.precision(17);
    seconds << std::stod(row[6]) / 16000;
    run = tool({"--noise", path("n1.raw"), "--snr", snr, "--noise-offset", seconds.str(),
                "--report", path("r.tsv"), path("s.raw"), path("h.raw"), path("o.raw")});
    ASSERT_EQ(run.status, 0) << run.err;
    // The scene's file and the single noise's file have to agree byte for byte, which also
    // confirms that the reported offset is the one used.
    EXPECT_EQ(read_file(path("o.raw")), scene);
    EXPECT_EQ(fields_of(lines_of(read_file(path("r.tsv")))[1])[2], row[8]);  // the same gain
  }
}

// The report's rows follow the options: counts within the range, ratios within their kind's,
// foreground starts within the output, offsets within the noise's piece.
TEST_F(SceneWiring, TheNoiseReportsRowsFollowTheDraws) {
  put_bytes("mix.tsv",
            "bg\t" + path("n1.raw") + "\tbackground\t2\nfg\t" + path("n2.raw") + "\tforeground\n");
  const auto run = tool({"--noises", path("mix.tsv"), "--noise-count", "2:5", "--snr", "10:20",
                         "--foreground-snr", "-5:0", "--foreground-max", "0.1", "--noise-report",
                         path("nr.tsv"), path("s.raw"), path("h.raw"), path("o.raw")});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = lines_of(read_file(path("nr.tsv")));
  // A header and 2 to 5 noises make 3 to 6 lines.
  ASSERT_GE(rows.size(), 3u);
  ASSERT_LE(rows.size(), 6u);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto row = fields_of(rows[i]);
    ASSERT_EQ(row.size(), 9u) << rows[i];
    EXPECT_EQ(row[1], std::to_string(i));
    const double snr = std::stod(row[7]);
    const std::size_t start = std::stoul(row[5]), offset = std::stoul(row[6]);
    if (row[2] == "bg") {
      EXPECT_EQ(row[3], "background");
      EXPECT_TRUE(snr >= 10 && snr <= 20) << snr;
      // Background noises cover the output from its first frame, and what varies is the place in
      // the noise, any of the 2500 frames of n1.
      EXPECT_EQ(start, 0u);
      EXPECT_LT(offset, 2500u);
    } else {
      EXPECT_EQ(row[3], "foreground");
      EXPECT_TRUE(snr >= -5 && snr <= 0) << snr;
      EXPECT_LT(start, 4000u);
      // The last offset at which a whole piece of 1600 frames still fits is 5400, and it is
      // allowed, hence the comparison that includes it.
      EXPECT_LE(offset, 7000u - 1600u);  // F = round(0.1 * 16000)
    }
    EXPECT_GT(std::stod(row[8]), 0);
    // Neither kind in this list goes through a response, so the column is there but empty.
    EXPECT_EQ(row[4], "");
  }
}

// Through a unit impulse, a point noise is the plain noise: the same bytes as its background
// kind (the point kind's one more draw, its response, comes last).
TEST_F(SceneWiring, APointNoiseThroughAUnitImpulseIsThePlainNoise) {
  // The room holds a single response, so whatever is drawn for the noise, and for the speech
  // through the @ argument, is the impulse.
  put_bytes("rooms.tsv", "booth\t" + path("impulse.raw") + "\n");
  put_bytes("point.tsv", "n\t" + path("n1.raw") + "\tpoint-background\n");
  put_bytes("plain.tsv", "n\t" + path("n1.raw") + "\tbackground\n");
  std::string bytes[2];
  for (int i = 0; i < 2; ++i) {
    // Both runs write to the same output path on purpose. The draws follow from the seed and that
    // path, so another name would give another offset and the bytes could not match.
    const auto run =
        tool({"--rooms", path("rooms.tsv"), "--noises", path(i == 0 ? "point.tsv" : "plain.tsv"),
              "--snr", "5", "--noise-report", path("nr.tsv"), path("s.raw"), "@", path("o.raw")});
    ASSERT_EQ(run.status, 0) << run.err;
    bytes[i] = read_file(path("o.raw"));
    if (i == 0) {
      // Shows that the point noise really went through a response; otherwise equal bytes would
      // prove little.
      EXPECT_EQ(fields_of(lines_of(read_file(path("nr.tsv")))[1])[4], path("impulse.raw"));
    }
  }
  EXPECT_EQ(bytes[0], bytes[1]);
}

// Runs the same 16 conversions with one job and with eight, and compares the noise report and all
// the outputs. The draws of a conversion depend on its own path, not on which job takes it or
// when.
TEST_F(SceneWiring, ABatchGivesTheSameBytesAndRowsAtEveryJobCount) {
  put_bytes("rooms.tsv", "hall\t" + path("h.raw") + "\nhall\t" + path("impulse.raw") + "\t2\n");
  put_bytes("mix.tsv", "bg\t" + path("n1.raw") + "\tbackground\nfg\t" + path("n2.raw") +
                           "\tpoint-foreground\n");
  std::string list;
  for (int i = 0; i < 16; ++i) {
    std::string output = "o";
    output.append(std::to_string(i)).append(".raw");
    // The speech is the same in each line and only the output's name changes, which is enough to
    // give each conversion draws of its own.
    list += path("s.raw") + "\t@\t" + path(output) + "\n";
  }
  put_bytes("list.tsv", list);
  std::string seen[2];
  for (int j = 0; j < 2; ++j) {
    const auto run =
        tool({"--batch", path("list.tsv"), "--jobs", j == 0 ? "1" : "8", "--rooms",
              path("rooms.tsv"), "--noises", path("mix.tsv"), "--noise-count", "1:3", "--snr",
              "0:10", "--snr-of", "total", "--noise-report", path("nr.tsv"), "--no-progress"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The report and then the 16 outputs are joined into one string, so the order of the report's
    // rows must match too. They are read inside the loop because the second run overwrites them.
    seen[j] = read_file(path("nr.tsv"));
    for (int i = 0; i < 16; ++i) {
      std::string output = "o";
      output.append(std::to_string(i)).append(".raw");
      seen[j] += read_file(path(output));
    }
  }
  EXPECT_EQ(seen[0], seen[1]);
}

// 24-bit and float files against the 16-bit run's scaled values: the peak rule gives 8388607 at
// 24 bits (so each sample is the 16-bit one times 8388607 / (32767 * 256), within 2 units), a
// float is the 16-bit scaled value / 32768 (within the one unit truncation takes off).
TEST_F(SceneWiring, WideFormatsHoldTheSixteenBitRunsScaledValues) {
  // This run is the reference for the two wide ones. No noise is mixed in, so nothing is drawn and
  // the differing output names don't matter.
  ASSERT_EQ(tool({path("s.raw"), path("h.raw"), path("o16.raw")}).status, 0);
  ASSERT_EQ(tool({"--sample-format", "s24", "--early", path("e24.raw"), path("s.raw"),
                  path("h.raw"), path("o24.raw")})
                .status,
            0);
  ASSERT_EQ(tool({"--sample-format", "f32", path("s.raw"), path("h.raw"), path("o32.raw")}).status,
            0);
  const auto s16 = samples_of(read_file(path("o16.raw")));
  const std::string s24 = read_file(path("o24.raw")), f32 = read_file(path("o32.raw"));
  // Three bytes a sample at 24 bits and four for a float. These are asserted because the loop
  // reads the bytes at 3 * i and 4 * i without further checks.
  ASSERT_EQ(s24.size(), 3 * s16.size());
  ASSERT_EQ(f32.size(), 4 * s16.size());
  ASSERT_EQ(read_file(path("e24.raw")).size(), s24.size());
  std::int32_t peak = 0;
  for (std::size_t i = 0; i < s16.size(); ++i) {
    // The cast through uint8_t keeps a byte such as 0xFF from being widened to a negative number,
    // which would set all the higher bits when the three are joined.
    const auto byte = [&](std::size_t k) { return std::uint32_t(std::uint8_t(s24[3 * i + k])); };
    // Moves the 24 bits to the top of the word and back down, which copies the sign into the upper
    // byte: three bytes of 0xFF become 0xFFFFFF00 and then -1.
    std::int32_t wide = std::int32_t((byte(0) | byte(1) << 8 | byte(2) << 16) << 8) >> 8;
    peak = std::max(peak, std::abs(wide));
    // Dividing by 256 brings the 24-bit value to 16-bit units.
    EXPECT_LE(std::abs(wide / 256.0 - s16[i]), 2.0) << i;
    float value;
    // Copies the four bytes into a float, since the string's storage is not aligned or typed for
    // reading one in place.
    std::memcpy(&value, f32.data() + 4 * i, 4);
    EXPECT_LE(std::abs(double(value) * 32768 - s16[i]), 1.0) << i;
  }
  // The largest positive 24-bit value, 2 to the 23rd less 1, must be reached exactly and not
  // merely approached.
  EXPECT_EQ(peak, 8388607);
}

// Each case must end with status 2 and its message, and leave no output behind. The cases cover a
// bad list, options that are missing or exclude each other, bad values, formats a file can't hold,
// and a report that would overwrite an input.
TEST_F(SceneWiring, RefusalsComeBeforeAnyConversion) {
  put_bytes("point.tsv", "n\t" + path("n1.raw") + "\tpoint-foreground\n");
  put_bytes("bad.tsv", "# x\nn\t" + path("n1.raw") + "\tbackground\t-1\n");
  put_bytes("one.tsv", "n\t" + path("n1.raw") + "\tbackground\n");
  // The batch's only line writes to x.raw, a name no single conversion here uses, so its absence
  // speaks for the batch cases.
  put_bytes("list.tsv", path("s.raw") + "\t" + path("h.raw") + "\t" + path("x.raw") + "\n");
  struct refused {
    std::vector<std::string> args;
    // Part of the expected message. For a fault in a list it includes the file and line, which is
    // why some are built from a path.
    std::string words;
  };
  const std::string s = path("s.raw"), h = path("h.raw"), o = path("o.raw");
  const refused cases[] = {
      {{"--noises", path("point.tsv"), "--snr", "5", s, h, o}, "include point kinds"},
      {{"--noises", path("bad.tsv"), "--snr", "5", s, h, o}, path("bad.tsv") + ":2: "},
      {{"--noises", path("one.tsv"), s, h, o}, "--noises needs --snr DB"},
      {{"--noises", path("one.tsv"), "--noise", path("n1.raw"), "--snr", "5", s, h, o},
       "--noises goes without --noise"},
      {{"--noises", path("one.tsv"), "--snr", "5", "--noise-count", "65", s, h, o},
       "bad value '65' for --noise-count"},
      {{"--noises", path("one.tsv"), "--snr", "5", "--snr-of", "sum", s, h, o},
       "bad value 'sum' for --snr-of"},
      {{"--batch", path("list.tsv"), "--noises", path("point.tsv"), "--snr", "5"},
       path("list.tsv") + ":1: the noises of"},
      {{"--sample-format", "f32", s, h, path("o.flac")}, "can't hold f32 samples"},
      {{"--noises", path("one.tsv"), "--snr", "5", "--noise-report", h, s, h, o},
       "the noise report '" + h + "' is one of the conversion's files"},
      {{"--sample-format", "f32", "--early", path("e.flac"), s, h, o}, "can't hold f32 samples"},
      {{"--batch", path("list.tsv"), "--sample-format", "f32", "--early", path("e.flac")},
       path("list.tsv") + ":1: the early target"},
  };
  for (const refused& c : cases) {
    const auto run = tool(c.args);
    EXPECT_EQ(run.status, 2) << c.words << "\n" << run.err;
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
    // The path is shared by all the cases, so an output written by one of them would make the
    // later ones fail as well.
    EXPECT_FALSE(std::filesystem::exists(o));
    EXPECT_FALSE(std::filesystem::exists(path("x.raw")));
  }
}

}  // namespace
