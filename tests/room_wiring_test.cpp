// Room measures and room sets through the built tool: --measure, --measures, --rooms with "@"
// and "@NAME", --room-filter, and the draws they take.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "convert/measure_table.h"
#include "convert/response_choice.h"
#include "rooms/room_set.h"
#include "run_tool.h"
#include "text_lines.h"
#include "tool_fixture.h"

namespace {

using test_support::lines_of;
using test_support::read_file;
using test_support::run_tool;
using test_support::samples_of;

// A decaying response with some sign changes, its largest sample at delay.
std::vector<std::int16_t> decay(double a, std::size_t frames, std::size_t delay = 0) {
  std::vector<std::int16_t> h(frames, 0);
  for (std::size_t n = delay; n < frames; ++n) {
    // The sign turns negative where n is a multiple of 5. The factor is 1 at n = delay, so the
    // largest magnitude is 30000, which fits 16 bits, and the samples shrink from there.
    const double v = 30000 * std::pow(a, double(n - delay)) * ((n * 7) % 5 == 0 ? -1 : 1);
    h[n] = static_cast<std::int16_t>(v);
  }
  return h;
}

std::vector<std::int16_t> speech(std::size_t frames) {
  std::vector<std::int16_t> s(frames);
  // n * n % 977 makes the phase jump about, which gives a busy signal that is the same in each run
  // without a random generator.
  for (std::size_t n = 0; n < frames; ++n)
    s[n] = static_cast<std::int16_t>(9000 * std::sin(0.013 * double(n * n % 977)));
  return s;
}

// "o7.raw": built by appends, as GCC 12 warns (-Wrestrict) of "o" + std::string falsely.
std::string numbered(const char* stem, int i, const char* suffix) {
  std::string name(stem);
  name.append(std::to_string(i)).append(suffix);
  return name;
}

// Splits at tabs and keeps empty fields, so a column's index holds even where columns before it
// are empty: "a", tab, tab, "b" gives three fields.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  // What follows the last tab, or the whole line if it has none; an empty line gives one empty
  // field.
  fields.push_back(line.substr(start));
  return fields;
}

// Gives each test a speech, three responses and a room set over them. The files are raw and carry
// no rate, which is why the conversions here pass --rate.
class RoomWiring : public test_support::tool_fixture {
 protected:
  void SetUp() override {
    // Runs first, since the base class supplies the put, put_bytes and path used below.
    tool_fixture::SetUp();
    put("s.raw", speech(3000));
    // A factor a per sample falls by 60 dB in 60 / (-20 log10 a) samples. At 16 kHz that is about
    // 0.43 s for a1, 0.22 s for a2 and 0.86 s for b1, far enough apart for a T60 filter to tell
    // them from one another.
    put("a1.raw", decay(0.999, 6000));
    put("a2.raw", decay(0.998, 5000, 40));
    put("b1.raw", decay(0.9995, 7000, 3));
    // hall weighs 1 + 3 = 4 and booth 2, so "@" should give hall two times in three.
    put_bytes("rooms.tsv", "hall\t" + path("a1.raw") + "\t1\nhall\t" + path("a2.raw") +
                               "\t3\nbooth\t" + path("b1.raw") + "\t2\n");
  }
};

TEST_F(RoomWiring, MeasureWritesTheTableAndSaysEachFailure) {
  // The table comes from the library call, and the tool must print the same bytes. This checks the
  // wiring of the options, not the measured figures themselves.
  std::ostringstream expected;
  const auto outcome =
      tivorna::measure_responses({path("a1.raw"), path("b1.raw")}, 16000, expected);
  ASSERT_TRUE(outcome.failures.empty());
  const auto run = run_tool({"--measure", "--rate", "16000", path("a1.raw"), path("b1.raw")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected.str());

  // The same run with the rate in its --rate=HZ form and the table sent to a file; standard output
  // must then stay empty.
  const auto to_report = run_tool(
      {"--measure", "--rate=16000", "--report", path("m.tsv"), path("a1.raw"), path("b1.raw")});
  EXPECT_EQ(to_report.status, 0) << to_report.err;
  EXPECT_EQ(to_report.out, "");
  EXPECT_EQ(read_file(path("m.tsv")), expected.str());

  // An unreadable response: status 1, the others still measured.
  const auto missing = run_tool({"--measure", "--rate", "16000", path("none.raw"), path("a1.raw")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.raw"), std::string::npos) << missing.err;
  // The header and the row of a1.raw.
  EXPECT_EQ(lines_of(missing.out).size(), 2u);

  struct refused {
    std::vector<std::string> args;
    const char* words;
  };
  // Wrong usage ends with status 2 and no output, unlike the unreadable response above, which ends
  // with 1 after the rest of the table is written.
  const refused cases[] = {
      {{"--measure", path("a1.raw")}, "has no rate of its own: give it with --rate HZ"},
      {{"--measure"}, "--measure needs at least one response"},
      {{"--measure", "--align", "--rate", "8000", path("a1.raw")},
       "--measure takes only --rate and --report, not --align"},
  };
  for (const refused& c : cases) {
    const auto run = run_tool(c.args);
    EXPECT_EQ(run.status, 2) << c.words;
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// The early target's window is C50's: a one-sample speech makes the output the scaled response,
// and the early target that response over [p - r1, p + r50] alone.
TEST_F(RoomWiring, CFiftyIsTheEnergyOfTheEarlyTargetsWindowAgainstTheRest) {
  // A speech as long as the response, its first sample alone: the output holds the whole
  // convolution.
  std::vector<std::int16_t> impulse(5000, 0);
  // With one nonzero sample the convolution is the response times a constant. The output is as
  // long as the speech, so 5000 samples are just enough for the 5000 of a2.raw.
  impulse[0] = 20000;
  put("impulse.raw", impulse);
  ASSERT_EQ(run_tool({"--rate", "16000", "--early", path("e.raw"), path("impulse.raw"),
                      path("a2.raw"), path("o.raw")})
                .status,
            0);
  const auto y = samples_of(read_file(path("o.raw")));
  const auto e = samples_of(read_file(path("e.raw")));
  ASSERT_EQ(y.size(), 5000u);
  ASSERT_EQ(e.size(), 5000u);
  double inside = 0, outside = 0;
  for (std::size_t k = 0; k < y.size(); ++k) {
    // The peak of a2.raw is at 40, so the window runs from 24 to 840, both ends included. Adding
    // 16 to k keeps the unsigned arithmetic from going below zero.
    const bool in_window = k + 16 >= 40 && k <= 40 + 800;  // r1 = 16, r50 = 800 at 16 kHz
    // Within the window the early target must equal the output to the bit, so both carry the same
    // scale; beyond it the target is exactly 0.
    EXPECT_EQ(e[k], in_window ? y[k] : 0) << k;
    (in_window ? inside : outside) += double(y[k]) * double(y[k]);
  }
  std::ostringstream table;
  tivorna::measure_responses({path("a2.raw")}, 16000, table);
  const double c50 = std::stod(fields_of(lines_of(table.str())[1])[10]);
  // Truncation moves each sample by less than one unit of values in the thousands: far below
  // 0.01 dB over hundreds of samples.
  EXPECT_NEAR(10 * std::log10(inside / outside), c50, 0.01);
}

// Over 10,000 outputs each room's share is within 3 standard deviations of its weight's share,
// and each response's within its room.
TEST(RoomDraws, SharesFollowTheWeights) {
  // The letters are mere names, as the choice doesn't open the files. Both rooms weigh 4, so each
  // has half of the draws; within hall, a has 1/4 and b 3/4, which gives 0.5 * 0.25 = 0.125 and
  // 0.375 overall.
  auto parsed = tivorna::parse_room_set("hall\ta\t1\nhall\tb\t3\nbooth\tc\t2\nbooth\td\t2\n");
  tivorna::response_sources sources;
  sources.rooms = std::get<tivorna::room_set>(parsed);
  tivorna::conversion_recipe recipe;
  recipe.seed = 7;
  constexpr int n = 10000;
  std::map<std::string, int> responses, rooms, named;
  for (int i = 0; i < n; ++i) {
    // The output's name keys the draw, so 10000 different names under one seed stand for 10000
    // draws.
    const std::string output = numbered("out/", i, ".wav");
    const auto chosen = tivorna::chosen_response_of("@", &sources, recipe, output);
    ++responses[chosen.path];
    ++rooms[chosen.room];
    ++named[tivorna::chosen_response_of("@booth", &sources, recipe, output).path];
  }
  const auto within = [](int count, double p) {
    // For p = 0.125 the deviation is sqrt(10000 * 0.125 * 0.875) = 33, so a count within 99 of
    // 1250 passes. n is a constexpr int, so the lambda reads it without a capture.
    const double sigma = std::sqrt(n * p * (1 - p));
    EXPECT_LE(std::abs(count - n * p), 3 * sigma) << count << " for " << p;
  };
  within(rooms["hall"], 0.5);
  within(rooms["booth"], 0.5);
  within(responses["a"], 0.125);
  within(responses["b"], 0.375);
  within(responses["c"], 0.25);
  within(named["c"], 0.5);
  // A draw from a named room must not leave that room. operator[] gives 0 for a path that was not
  // drawn.
  EXPECT_EQ(named["a"] + named["b"], 0);
  // A path is taken as written, and draws nothing.
  EXPECT_EQ(tivorna::chosen_response_of("x.wav", &sources, recipe, "o").path, "x.wav");
}

TEST_F(RoomWiring, ABatchDrawsTheSameBytesAtEveryJobCountAndShard) {
  std::string list;
  for (int i = 0; i < 24; ++i)
    list += path("s.raw") + "\t" + (i % 3 == 2 ? "@booth" : "@") + "\t" +
            path(numbered("o", i, ".raw")) + "\n";
  put_bytes("list.tsv", list);
  // Runs the list and returns the bytes of the 24 outputs joined in list order, so one comparison
  // covers them. The output paths stay the same between runs because the draws depend on them; the
  // report gets a path of its own so that two can be compared.
  const auto batch = [&](std::vector<std::string> extra, const std::string& report) {
    std::vector<std::string> args{"--batch",  path("list.tsv"),  "--rate",     "16000",
                                  "--rooms",  path("rooms.tsv"), "--seed",     "3",
                                  "--report", path(report),      "--measures", "--no-progress"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto run = run_tool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string outputs;
    for (int i = 0; i < 24; ++i) outputs += read_file(path(numbered("o", i, ".raw")));
    return outputs;
  };
  const std::string one = batch({"--jobs", "1"}, "r1.tsv");
  EXPECT_EQ(batch({"--jobs", "8"}, "r8.tsv"), one);
  // The rows must keep their order whichever job finishes first.
  EXPECT_EQ(read_file(path("r8.tsv")), read_file(path("r1.tsv")));
  batch({"--shard", "1/2"}, "ra.tsv");
  // Compared after the second shard, as neither shard covers the list alone.
  EXPECT_EQ(batch({"--shard", "2/2"}, "rb.tsv"), one);

  // Each row names the response drawn, measured, and the output is that response's.
  tivorna::response_sources sources;
  sources.rooms = std::get<tivorna::room_set>(tivorna::read_room_set(path("rooms.tsv")));
  // The seed must be the --seed of the batch, for the library call below to repeat the tool's
  // draws.
  tivorna::conversion_recipe recipe;
  recipe.seed = 3;
  const auto rows = lines_of(read_file(path("r1.tsv")));
  ASSERT_EQ(rows.size(), 25u);
  // The three added headings with their tabs take 1 + 5 + 1 + 6 + 1 + 6 = 20 characters.
  EXPECT_EQ(rows[0].substr(rows[0].size() - 20), "\tt60_s\tdrr_db\tc50_db");
  std::map<std::string, int> drawn;
  for (int i = 0; i < 24; ++i) {
    const auto fields = fields_of(rows[i + 1]);
    // The 11 columns of the plain report and the three measures, at 11, 12 and 13; field 8 is the
    // response.
    ASSERT_EQ(fields.size(), 14u);
    const std::string output = path(numbered("o", i, ".raw"));
    const auto chosen =
        tivorna::chosen_response_of(i % 3 == 2 ? "@booth" : "@", &sources, recipe, output);
    EXPECT_EQ(fields[8], chosen.path);
    ++drawn[chosen.path];
    std::ostringstream table;
    tivorna::measure_responses({chosen.path}, 16000, table);
    const auto measured = fields_of(lines_of(table.str())[1]);
    // Compared as text: the report must write a measure just as the table does, where T60, DRR and
    // C50 are fields 6, 9 and 10.
    EXPECT_EQ(fields[11], measured[6]);
    EXPECT_EQ(fields[12], measured[9]);
    EXPECT_EQ(fields[13], measured[10]);
    // Four lines are enough to cover both kinds of field, as i = 2 is a "@booth" line. The single
    // run names the drawn file directly and must give the same bytes.
    if (i < 4) {
      ASSERT_EQ(run_tool({"--rate", "16000", "--seed", "3", path("s.raw"), chosen.path,
                          path("single.raw")})
                    .status,
                0);
      EXPECT_EQ(read_file(path("single.raw")), read_file(output)) << i;
    }
  }
  EXPECT_EQ(drawn.size(), 3u);  // every response of the set is drawn somewhere
}

// With paths as responses, a room set, a noise with a drawn ratio and offset change no byte;
// nor does --rooms the report without --measures.
TEST_F(RoomWiring, TodaysOutputsAndReportsKeepTheirBytes) {
  // The ratio range and the random offset make the run depend on its draws, so a number taken
  // needlessly for the response would shift them and change the output.
  put("n.raw", speech(1777));
  // The same output path both times: the draws depend on it.
  const auto run = [&](bool rooms) {
    std::vector<std::string> args{"--rate",   "16000",      "--noise",        path("n.raw"),
                                  "--snr",    "0:20",       "--noise-offset", "random",
                                  "--report", path("r.tsv")};
    if (rooms) args.insert(args.end(), {"--rooms", path("rooms.tsv")});
    // The three paths come last, after the optional --rooms.
    args.insert(args.end(), {path("s.raw"), path("a1.raw"), path("o.raw")});
    const auto ran = run_tool(args);
    EXPECT_EQ(ran.status, 0) << ran.err;
    // Output and report in one string, so that a change in either shows.
    return read_file(path("o.raw")) + read_file(path("r.tsv"));
  };
  const std::string expected = run(false);
  EXPECT_EQ(run(true), expected);
  // The report read here is the one of the run with --rooms: it has no column for measures.
  EXPECT_EQ(lines_of(read_file(path("r.tsv")))[0],
            "output\tscale\tnoise_gain\tsnr_db\tnoise_offset\tlevel_lowered_db\tdirect_path\t"
            "speech\tresponse\tnoise\tearly");
}

TEST_F(RoomWiring, RefusalsComeBeforeAnyConversion) {
  // The bad weight is on the third line of the file, and the comment before it counts.
  put_bytes("bad-weight.tsv", "hall\t" + path("a1.raw") + "\n# c\nhall\tb.raw\tnan\n");
  // The first line is good and the second is not. x.raw must still not be made, which shows that
  // the list is checked as a whole before its first conversion.
  put_bytes("list.tsv", path("s.raw") + "\t" + path("a1.raw") + "\t" + path("x.raw") + "\n" +
                            path("s.raw") + "\t@attic\t" + path("y.raw") + "\n");
  struct refused {
    std::vector<std::string> args;
    std::string words;
  };
  const std::string s = path("s.raw"), o = path("o.raw");
  // The words are fragments looked for in the error text. The range 50:60 is far above the T60 of
  // the three responses, all below one second, so that filter empties the set.
  const refused cases[] = {
      {{"--rate", "16000", s, "@", o},
       "the response '@' draws from a room set: give it with --rooms FILE"},
      {{"--rate", "16000", "--rooms", path("rooms.tsv"), s, "@attic", o},
       "the response '@attic' names no room of the room set"},
      {{"--rate", "16000", "--rooms", path("bad-weight.tsv"), s, "@", o},
       path("bad-weight.tsv") + ":3: "},
      {{"--rate", "16000", "--rooms", path("rooms.tsv"), "--room-filter", "t60_s=50:60", s, "@", o},
       "leave no response"},
      {{"--rate", "16000", "--room-filter", "t60_s=0:1", s, "@", o},
       "--room-filter goes with --rooms FILE"},
      {{"--rate", "16000", "--measures", s, path("a1.raw"), o},
       "--measures goes with --report FILE"},
      {{"--rate", "16000", "--rooms", path("rooms.tsv"), "--room-filter", "rt60=0:1", s, "@", o},
       "bad value 'rt60=0:1' for --room-filter"},
      {{"--batch", path("list.tsv"), "--rate", "16000", "--rooms", path("rooms.tsv")},
       path("list.tsv") + ":2: the response '@attic' names no room of the room set"},
      {{"--batch", path("list.tsv"), "--rate", "16000", "--rooms", path("bad-weight.tsv")},
       path("bad-weight.tsv") + ":3: "},
  };
  for (const refused& c : cases) {
    const auto run = run_tool(c.args);
    EXPECT_EQ(run.status, 2) << c.words << "\n" << run.err;
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(o));
    EXPECT_FALSE(std::filesystem::exists(path("x.raw")));
  }
}

// Filters keep the responses whose every channel passes; one that can't be read stays in the
// set, and the lines that draw it fail with status 1 while the others go on.
TEST_F(RoomWiring, FiltersKeepPassingResponsesAndAnUnreadableOneFailsItsLines) {
  std::ostringstream table;
  tivorna::measure_responses({path("a1.raw"), path("a2.raw"), path("b1.raw")}, 16000, table);
  const auto rows = lines_of(table.str());
  // Field 6 holds the T60, and rows[0] is the header, so rows 1 and 3 are a1.raw and b1.raw.
  const double t60_a1 = std::stod(fields_of(rows[1])[6]);
  const double t60_b1 = std::stod(fields_of(rows[3])[6]);
  ASSERT_LT(t60_a1, t60_b1);
  // to_string writes six decimals; the margin of 0.01 s covers that rounding and is still far
  // smaller than the gap to the other two responses.
  const std::string low = std::to_string(t60_b1 - 0.01), high = std::to_string(t60_b1 + 0.01);
  // A response must pass both filters. The DRR range admits each number, so the T60 alone decides
  // and leaves b1.raw as the one response "@" can draw.
  const auto run = run_tool({"--rate", "16000", "--rooms", path("rooms.tsv"), "--room-filter",
                             "t60_s=" + low + ":" + high, "--room-filter", "drr_db=-inf:inf",
                             "--report", path("r.tsv"), path("s.raw"), "@", path("o.raw")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fields_of(lines_of(read_file(path("r.tsv")))[1])[8], path("b1.raw"));

  // Both rooms weigh 1, so about half of the 12 lines should draw the missing file.
  put_bytes("broken.tsv", "gone\t" + path("none.raw") + "\nhall\t" + path("a1.raw") + "\n");
  std::string list;
  for (int i = 0; i < 12; ++i)
    list += path("s.raw") + "\t@\t" + path(numbered("o", i, ".raw")) + "\n";
  put_bytes("list.tsv", list);
  const auto batch = run_tool({"--batch", path("list.tsv"), "--rate", "16000", "--rooms",
                               path("broken.tsv"), "--no-progress"});
  // A batch in which some lines failed ends with 5, where the single conversion at the end gives
  // 1.
  EXPECT_EQ(batch.status, 5) << batch.err;
  tivorna::response_sources sources;
  sources.rooms = std::get<tivorna::room_set>(tivorna::read_room_set(path("broken.tsv")));
  int failed = 0;
  for (int i = 0; i < 12; ++i) {
    const std::string output = path(numbered("o", i, ".raw"));
    const bool gone =
        tivorna::chosen_response_of("@", &sources, {}, output).path == path("none.raw");
    failed += gone;
    // An output has bytes exactly where the drawn response could be read.
    EXPECT_EQ(!gone, !read_file(output).empty()) << i;
  }
  // Without a failing line the checks on failures would prove nothing.
  EXPECT_GT(failed, 0);
  EXPECT_NE(batch.err.find(std::to_string(failed) + " failed"), std::string::npos) << batch.err;
  const auto single = run_tool(
      {"--rooms", path("broken.tsv"), "--rate", "16000", path("s.raw"), "@gone", path("g.raw")});
  EXPECT_EQ(single.status, 1);
}

}  // namespace
