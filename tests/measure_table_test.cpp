// The measure table over files: its header and lines, its reading of responses as the conversion
// reads them, and what it does with responses it can't read.
#include "convert/measure_table.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_support.h"
#include "rooms/measure_cache.h"
#include "rooms/measure_text.h"

namespace {

namespace fs = std::filesystem;

// Checks the tab-separated table of response measures by working out each expected line from
// samples in memory and comparing it exactly with what measure_responses writes for the same
// samples on disk. The fixture gives each test its own temporary folder, decay_samples makes
// responses of known decay, and row_of turns them into expected lines. Later tests cover responses
// that fail one by one, calls refused as a whole, and a cache shared between threads. The last
// test checks the text forms alone and needs no files.
class MeasureTable : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's final name over the X's, so it needs a writable string of our
    // own.
    std::string pattern = (fs::temp_directory_path() / "tivorna-measure-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// The envelope falls by 10^-3 in amplitude, which is 60 dB, over t60 * rate samples. The first
// five samples are zero, and odd samples are negative at 0.7 of the height. So h[5] is -21000, and
// h[6], near 30000, is the largest.
std::vector<std::int16_t> decay_samples(std::size_t frames, double t60, int rate) {
  std::vector<std::int16_t> h(frames, 0);
  for (std::size_t n = 5; n < frames; ++n) {
    const double envelope = std::pow(10.0, -3.0 * static_cast<double>(n - 5) / (t60 * rate));
    h[n] = static_cast<std::int16_t>(std::lround((n % 2 == 0 ? 1 : -0.7) * 30000 * envelope));
  }
  return h;
}

// h holds one channel, so the measures come from entry 0 whatever the channel argument, which only
// goes into the text. A stereo file's second channel is therefore checked by passing its samples
// alone with channel 2.
std::string row_of(const std::string& path, int channel, int rate, std::size_t frames,
                   const std::vector<std::int16_t>& h) {
  tivorna::sound s;
  s.samples = h;
  return tivorna::measure_row(path, channel, rate, frames, tivorna::measure_sound(s, rate)[0]);
}

TEST_F(MeasureTable, ALineAChannelAfterTheHeader) {
  const auto left = decay_samples(8000, 0.3, 8000), right = decay_samples(8000, 0.6, 8000);
  const std::string stereo = path("stereo.wav"), raw = path("mono.raw");
  test_support::write_audio(stereo, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2,
                            test_support::interleave({left, right}));
  {
    std::ofstream out(raw, std::ios::binary);
    // Writes the low byte first, so the raw file is little-endian on any machine.
    for (const std::int16_t v : right) out.put(char(v & 0xff)).put(char((v >> 8) & 0xff));
  }
  std::ostringstream table;
  // The raw samples decay over 0.6 * 8000 = 4800 samples, so read at 16000 Hz their decay time is
  // 0.3 s. A row that took the wrong rate would show it in the times.
  const tivorna::measure_outcome outcome = tivorna::measure_responses({stereo, raw}, 16000, table);
  EXPECT_FALSE(outcome.refusal);
  EXPECT_TRUE(outcome.failures.empty());
  // The WAV at its own rate, the raw file at the one given.
  EXPECT_EQ(table.str(), tivorna::measure_header() + "\n" + row_of(stereo, 1, 8000, 8000, left) +
                             "\n" + row_of(stereo, 2, 8000, 8000, right) + "\n" +
                             row_of(raw, 1, 16000, 8000, right) + "\n");
  EXPECT_EQ(tivorna::measure_header(),
            "response\tchannel\trate\tsamples\tdirect_path\tdecay_range_db\tt60_s\tt60_fit\t"
            "edt_s\tdrr_db\tc50_db\td50\tc80_db");
  // Every number reads back as the double measured.
  tivorna::sound s;
  s.samples = left;
  const auto m = tivorna::measure_sound(s, 8000)[0];
  const std::string line = row_of(stereo, 1, 8000, 8000, left);
  std::vector<std::string> fields;
  std::istringstream split(line);
  for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
  // getline yields no field after a trailing tab, so 13 fields also means that the last one,
  // c80_db, isn't empty. The indexing below relies on this count.
  ASSERT_EQ(fields.size(), 13u);
  EXPECT_EQ(fields[4], "6");  // h[5] is -0.7 of the envelope, h[6] 1
  EXPECT_EQ(fields[7], "T30");
  // Compared for exact equality: the text must carry enough digits to give back the same double.
  EXPECT_EQ(std::strtod(fields[6].c_str(), nullptr), *m.t60_s);
  EXPECT_EQ(std::strtod(fields[9].c_str(), nullptr), *m.drr_db);
  EXPECT_EQ(std::strtod(fields[11].c_str(), nullptr), *m.d50);
}

TEST_F(MeasureTable, WideSamplesAreMeasuredInSixteenBitSteps) {
  const std::string wide = path("wide.wav");
  std::vector<double> values(4000, 0.0);
  values[3] = 0.5;
  values[40] = -0.25 + 1.0 / 8388608;  // a 24-bit step: 1/256 of a 16-bit one
  values[300] = 0.125;
  test_support::write_audio_values(wide, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 16000, 1, values);
  std::vector<double> steps(values.size());
  // Scaling by a power of two is exact, so the fraction of a step in values[40] survives and the
  // two rows can be compared as text.
  for (std::size_t i = 0; i < values.size(); ++i) steps[i] = values[i] * 32768;
  std::ostringstream table;
  // Rate 0 gives no rate, which is enough here because the WAV has its own.
  tivorna::measure_responses({wide}, 0, table);
  const auto m = tivorna::measure_channel(steps.data(), steps.size(), 16000);
  EXPECT_EQ(table.str(), tivorna::measure_header() + "\n" +
                             tivorna::measure_row(wide, 1, 16000, 4000, m) + "\n");
}

TEST_F(MeasureTable, AResponseThatCantBeReadLeavesTheOthersMeasured) {
  const auto h = decay_samples(4000, 0.2, 16000);
  const std::string good = path("good.wav"), bad = path("bad.wav"), none = path("none.raw");
  test_support::write_audio(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, h);
  std::ofstream(bad) << "not a wave file";
  std::ostringstream table;
  // The unreadable file comes first, to show that the good one after it is still measured. The
  // rate is needed for none.raw: without one the whole call would be refused before that file was
  // found to be absent.
  const auto outcome = tivorna::measure_responses({bad, good, none}, 16000, table);
  ASSERT_EQ(outcome.failures.size(), 2u);
  EXPECT_EQ(outcome.failures[0].kind, tivorna::failure_kind::input_unreadable);
  EXPECT_EQ(outcome.failures[0].path, bad);
  EXPECT_EQ(outcome.failures[1].kind, tivorna::failure_kind::input_unopened);
  EXPECT_EQ(tivorna::describe_measure_failure(outcome.failures[1]),
            "cannot open '" + none + "': No such file or directory");
  EXPECT_EQ(table.str(), tivorna::measure_header() + "\n" + row_of(good, 1, 16000, 4000, h) + "\n");
}

TEST_F(MeasureTable, IsRefusedWholeBeforeAnythingIsRead) {
  const std::string good = path("good.wav");
  test_support::write_audio(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, {0, 100, 3});
  struct case_ {
    std::vector<std::string> paths;
    int rate;
    std::string words;
  };
  // Each case puts a readable response first, so an empty table shows that the later path stopped
  // even the header and the first row.
  const case_ cases[] = {
      {{good, "h.raw"},
       0,
       "the raw response 'h.raw' has no rate of its own: give it with --rate HZ"},
      {{good, "a\tb.wav"},
       8000,
       "the response 'a\tb.wav' has a tab or a line break, which the table can't hold"},
  };
  for (const case_& c : cases) {
    std::ostringstream table;
    const auto outcome = tivorna::measure_responses(c.paths, c.rate, table);
    EXPECT_EQ(outcome.refusal.value_or(""), c.words);
    EXPECT_EQ(table.str(), "");
  }
}

// Threads asking for the same responses at once get one measuring each, the same for all.
TEST_F(MeasureTable, ACacheMeasuresEachResponseOnceAcrossThreads) {
  std::vector<std::string> paths;
  for (const char* name : {"r0.wav", "r1.wav", "r2.wav", "r3.wav"}) {
    // The size is taken before the push, so the decay times are 0.1, 0.2, 0.3 and 0.4 s and no two
    // files share their measures.
    const double t60 = 0.1 + 0.1 * static_cast<double>(paths.size());
    paths.push_back(path(name));
    test_support::write_audio(paths.back(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1,
                              decay_samples(4000, t60, 16000));
  }
  // Never written, so the cache must keep a failure as an entry too.
  paths.push_back(path("none.wav"));
  tivorna::measure_cache cache(0);
  std::vector<std::vector<const void*>> seen(8);
  std::vector<std::thread> threads;
  // Each thread appends only to its own seen[t], and the outer vector isn't resized, so no lock is
  // needed. t is captured by value because the loop goes on changing it.
  for (std::size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        for (const std::string& p : paths) seen[t].push_back(&cache.measures_of(p));
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(cache.size(), paths.size());
  // Equal addresses across threads mean one shared entry per path, which also stayed in place
  // while others were added.
  for (const auto& s : seen) EXPECT_EQ(s, seen[0]);
  const auto& first = std::get<tivorna::measured_response>(cache.measures_of(paths[0]));
  tivorna::sound s;
  s.samples = decay_samples(4000, 0.1, 16000);
  EXPECT_EQ(first.channels[0].t60_s, tivorna::measure_sound(s, 16000)[0].t60_s);
  EXPECT_TRUE(std::holds_alternative<tivorna::failure>(cache.measures_of(paths.back())));
}

TEST(MeasureText, ShortestFormsAndEmptyFields) {
  EXPECT_EQ(tivorna::shortest_text(0.1), "0.1");
  EXPECT_EQ(tivorna::shortest_text(1e-5), "1e-05");
  EXPECT_EQ(tivorna::shortest_text(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(tivorna::shortest_text(std::nullopt), "");
  tivorna::channel_measures silent;
  // A silent channel has direct path 0 and eight measures without a value, hence the eight tabs at
  // the end.
  EXPECT_EQ(tivorna::measure_row("x.wav", 2, 8000, 10, silent),
            "x.wav\t2\t8000\t10\t0\t\t\t\t\t\t\t\t");
  tivorna::channel_measures a, b;
  a.t60_s = 0.25;
  a.drr_db = std::numeric_limits<double>::infinity();
  b.drr_db = -3.5;
  // The second channel has no t60_s, but its comma stays, so positions still tell the channels
  // apart.
  EXPECT_EQ(tivorna::joined_channels({a, b}, tivorna::report_measure::t60_s), "0.25,");
  EXPECT_EQ(tivorna::joined_channels({a, b}, tivorna::report_measure::drr_db), "inf,-3.5");
}

}  // namespace
