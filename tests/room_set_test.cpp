// Room sets: their list, the weighted draws of a response, and the filters by measure.
#include "rooms/room_set.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "audio_support.h"
#include "rooms/room_filter.h"

namespace {

using tivorna::room_set;

// Unwraps a list that the test expects to be good. A refusal is first recorded with its line and
// words, then std::get throws std::bad_variant_access, so the test ends here instead of going on
// with no set.
room_set parsed(std::string_view text) {
  auto result = tivorna::parse_room_set(text);
  if (auto* refusal = std::get_if<tivorna::room_set_refusal>(&result))
    ADD_FAILURE() << refusal->line << ": " << refusal->words;
  return std::get<room_set>(result);
}

TEST(RoomSet, ReadsRoomsInTheOrderOfTheirFirstLine) {
  const room_set set = parsed(
      "\xEF\xBB\xBF# room\tresponse\tweight\n"
      "hall\th/a.wav\r\n"
      "\n"
      "  \t \n"
      "booth\tb/1.wav\t0.25\t5\t4,2\t\n"  // a pool's further columns are not read
      "hall\th/b.wav\t3e0\n");
  ASSERT_EQ(set.rooms.size(), 2u);
  EXPECT_EQ(set.rooms[0].name, "hall");
  ASSERT_EQ(set.rooms[0].responses.size(), 2u);
  EXPECT_EQ(set.rooms[0].responses[0].path, "h/a.wav");
  // A line without a weight counts as weight 1; the CRLF ending must not become part of the path
  // checked above.
  EXPECT_EQ(set.rooms[0].responses[0].weight, 1.0);
  // "3e0" shows that exponent notation is read as a number.
  EXPECT_EQ(set.rooms[0].responses[1].weight, 3.0);
  EXPECT_EQ(set.rooms[1].name, "booth");
  EXPECT_EQ(set.rooms[1].responses[0].weight, 0.25);
}

TEST(RoomSet, RefusesBadLinesByTheirNumber) {
  struct case_ {
    const char* text;
    // Counted from 1, comments and blank lines included; 0 marks a refusal of the list as a whole.
    int line;
    const char* words;
  };
  // A tab with nothing after it still opens a field: "a\t" is refused for its empty response, not
  // for its field count, and an empty weight is refused rather than taken as the default 1. " 1",
  // "inf" and "nan" are forms that strtod would accept, so the parser has to be stricter than
  // that.
  const case_ cases[] = {
      {"# x\nhall\n", 2,
       "a line must hold ROOM, RESPONSE and an optional WEIGHT, separated by tabs; this one has "
       "1 field"},
      {"\tb.wav\n", 1, "the room's name is empty"},
      {"a\t\n", 1, "the response is empty"},
      {"a\tb.wav\t0\n", 1, "the weight '0' is not a finite number > 0"},
      {"a\tb.wav\t-1\n", 1, "the weight '-1' is not a finite number > 0"},
      {"a\tb.wav\tinf\n", 1, "the weight 'inf' is not a finite number > 0"},
      {"a\tb.wav\tnan\n", 1, "the weight 'nan' is not a finite number > 0"},
      {"a\tb.wav\t1x\n", 1, "the weight '1x' is not a finite number > 0"},
      {"a\tb.wav\t 1\n", 1, "the weight ' 1' is not a finite number > 0"},
      {"a\tb.wav\t\n", 1, "the weight '' is not a finite number > 0"},
      {"# only\n\n", 0, "the list names no response"},
  };
  for (const case_& c : cases) {
    auto result = tivorna::parse_room_set(c.text);
    const auto* refusal = std::get_if<tivorna::room_set_refusal>(&result);
    ASSERT_NE(refusal, nullptr) << c.text;
    EXPECT_EQ(refusal->line, c.line) << c.text;
    EXPECT_EQ(refusal->words, c.words);
  }
  // A refusal with a line number reads FILE:LINE: WORDS; the unreadable file below has no line to
  // name, so its text goes straight from the path to the words.
  EXPECT_EQ(tivorna::describe_refusal({4, 0, "the response is empty"}, "rooms.tsv"),
            "rooms.tsv:4: the response is empty");
  auto missing = tivorna::read_room_set("/nonexistent/rooms.tsv");
  EXPECT_EQ(tivorna::describe_refusal(std::get<tivorna::room_set_refusal>(missing),
                                      "/nonexistent/rooms.tsv"),
            "/nonexistent/rooms.tsv: cannot be read: No such file or directory");
}

TEST(RoomSet, ResponseFieldsThatDraw) {
  const room_set set = parsed("hall\th.wav\nbooth\tb.wav\n");
  // No value means that the field is a plain path. That differs from the empty name "@" gives,
  // which stands for a draw over the whole set.
  EXPECT_FALSE(tivorna::drawn_room("h.wav"));
  EXPECT_EQ(tivorna::drawn_room("@").value(), "");
  EXPECT_EQ(tivorna::drawn_room("@booth").value(), "booth");
  // No value means that the field is accepted. A null set stands for a run without a room set:
  // paths still pass, while "@" is refused with a hint to the option.
  EXPECT_FALSE(tivorna::refused_room_field(&set, "@booth"));
  EXPECT_FALSE(tivorna::refused_room_field(&set, "@"));
  EXPECT_FALSE(tivorna::refused_room_field(nullptr, "h.wav"));
  // value_or("") turns a missing refusal into a failed comparison instead of an exception.
  EXPECT_EQ(tivorna::refused_room_field(&set, "@attic").value_or(""),
            "the response '@attic' names no room of the room set");
  EXPECT_EQ(tivorna::refused_room_field(nullptr, "@").value_or(""),
            "the response '@' draws from a room set: give it with --rooms FILE");
}

// Each count of n draws with probability w is binomial: within 3 standard deviations of n w.
void expect_shares(const std::map<std::string, int>& counts,
                   const std::map<std::string, double>& weights, int draws) {
  // Weights need not add up to 1: 2, 3 and 1 total 6, so the first has p = 1/3.
  double total = 0;
  for (const auto& [name, w] : weights) total += w;
  for (const auto& [name, w] : weights) {
    const double p = w / total;
    // With 10000 draws and p = 0.5 the count is expected at 5000 with a deviation of 50, so 4850
    // to 5150 passes.
    const double expected = draws * p, deviation = std::sqrt(draws * p * (1 - p));
    const auto it = counts.find(name);
    // A name that was not drawn is compared as 0 rather than skipped. Names drawn but absent from
    // the weights are not seen by this loop.
    const int got = it == counts.end() ? 0 : it->second;
    EXPECT_LE(std::fabs(got - expected), 3 * deviation) << name << ": " << got << " of " << draws;
  }
}

TEST(RoomSet, DrawsRoomsByTheirWeightsThenResponsesByTheirs) {
  // A room weighs the sum of its responses, so a, b and c should come up in 1/3, 1/2 and 1/6 of
  // the draws.
  const room_set set = parsed(
      "a\ta1.wav\na\ta2.wav\n"                                // room a: 2
      "b\tb1.wav\t3\n"                                        // room b: 3
      "c\tc1.wav\t0.5\nc\tc2.wav\t0.25\nc\tc3.wav\t0.25\n");  // room c: 1
  const int keys = 10000;
  std::map<std::string, int> rooms, in_c, named;
  for (int i = 0; i < keys; ++i) {
    // Seed and output name together key the generator. They are fixed here, so the counts repeat
    // from run to run and the bounds can't fail by chance now and then.
    tivorna::seeded_draws draws(7, "out/" + std::to_string(i) + ".wav");
    const std::string& path = tivorna::draw_response(set, "", draws).path;
    // The paths are named so that their first letter is their room.
    ++rooms[path.substr(0, 1)];
    if (path[0] == 'c') ++in_c[path];
    // A fresh generator of the same key, so that the draw within "c" starts from the first number
    // and not after the two that the draw above took.
    tivorna::seeded_draws again(7, "out/" + std::to_string(i) + ".wav");
    ++named[tivorna::draw_response(set, "c", again).path];
  }
  expect_shares(rooms, {{"a", 2}, {"b", 3}, {"c", 1}}, keys);
  // The number of draws here is how often room c came up, about 10000 / 6 = 1667, not the number
  // of keys.
  expect_shares(in_c, {{"c1.wav", 0.5}, {"c2.wav", 0.25}, {"c3.wav", 0.25}}, rooms["c"]);
  expect_shares(named, {{"c1.wav", 0.5}, {"c2.wav", 0.25}, {"c3.wav", 0.25}}, keys);
  // Catches a response of another room, which expect_shares would pass over.
  EXPECT_EQ(named.size(), 3u);
}

// "@" takes two draws (room, response) and "@NAME" one, from where the generator stands.
TEST(RoomSet, DrawsTakeTheGeneratorWhereItStands) {
  const room_set set = parsed("a\ta.wav\nb\tb.wav\n");
  // The empty field is the name that "@" yields. Both rooms hold a single response, so the counts
  // of 2 and 1 must hold even where there is nothing to choose between.
  for (const auto& [field, taken] : {std::pair{"", 2}, std::pair{"b", 1}}) {
    // Two generators of one key give the same sequence: one is used by the draw, the other is
    // stepped by hand to the place where the first should stand.
    tivorna::seeded_draws draws(3, "o.wav"), counted(3, "o.wav");
    draws.next();  // a draw made before, as the SNR's and the offset's are
    tivorna::draw_response(set, field, draws);
    // For the empty name this skips 1 + 2 = 3 numbers, so the fourth of both generators must
    // agree.
    for (int i = 0; i < 1 + taken; ++i) counted.next();
    EXPECT_EQ(draws.next(), counted.next()) << field;
  }
  tivorna::seeded_draws draws(3, "o.wav");
  // An unknown name is an error of the caller at this point; refused_room_field is the check that
  // turns it into words for the user.
  EXPECT_THROW(tivorna::draw_response(set, "attic", draws), std::logic_error);
}

TEST(RoomFilter, ParsesMeasureAndRange) {
  const auto f = tivorna::parse_room_filter("t60_s=0.2:0.8");
  ASSERT_TRUE(std::holds_alternative<tivorna::room_filter>(f));
  EXPECT_EQ(std::get<tivorna::room_filter>(f).measure, tivorna::report_measure::t60_s);
  EXPECT_EQ(std::get<tivorna::room_filter>(f).low, 0.2);
  EXPECT_EQ(std::get<tivorna::room_filter>(f).high, 0.8);
  const auto open = tivorna::parse_room_filter("drr_db=0:inf");
  EXPECT_EQ(std::get<tivorna::room_filter>(open).high, std::numeric_limits<double>::infinity());
  // The shape is checked before the measure's name, and the name before the numbers. An empty
  // bound is no number, and NaN is refused because it has no order against the other bound.
  const std::pair<const char*, const char*> refused[] = {
      {"t60_s", "the room filter 't60_s' is not MEASURE=LOW:HIGH"},
      {"t60=0:1", "the room filter 't60=0:1' names no measure: t60_s, drr_db or c50_db"},
      {"c50_db=1:0", "the room filter 'c50_db=1:0' needs numbers LOW <= HIGH"},
      {"c50_db=:1", "the room filter 'c50_db=:1' needs numbers LOW <= HIGH"},
      {"c50_db=nan:1", "the room filter 'c50_db=nan:1' needs numbers LOW <= HIGH"},
  };
  for (const auto& [text, words] : refused)
    EXPECT_EQ(std::get<std::string>(tivorna::parse_room_filter(text)), words);
}

TEST(RoomFilter, KeepsResponsesWhoseEveryChannelIsInRange) {
  // mkdtemp replaces the X's in place, so the pattern must be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "tivorna-rooms-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  // Two channels: the direct sound and an echo 10 ms later at 1/10 and 1/2 of its level.
  const auto write = [&](const std::string& name, std::int16_t left, std::int16_t right) {
    std::vector<std::int16_t> a(1600, 0), b(1600, 0);
    // Sample 10 is the direct sound; sample 170 lies 160 samples later, 10 ms at 16 kHz.
    a[10] = b[10] = 20000;
    a[170] = left;
    b[170] = right;
    test_support::write_audio((dir / name).string(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2,
                              test_support::interleave({a, b}));
    return (dir / name).string();
  };
  // 20 log10(20000 / 2000) = 20 dB; for the right channel of the next file, 20 log10(20000 /
  // 10000) = 6.02 dB.
  const std::string dry = write("dry.wav", 2000, 2000);       // DRR 20 dB, both channels
  const std::string mixed = write("mixed.wav", 2000, 10000);  // 20 and 6 dB
  const room_set set = parsed("dry\t" + dry + "\nmixed\t" + mixed + "\nmixed\t" + dry + "\nlost\t" +
                              (dir / "none.wav").string() + "\n");
  tivorna::measure_cache measured(0);

  // The range 10:30 takes 20 dB but not 6, so mixed.wav falls by its right channel alone though
  // its left one passes.
  const auto kept = tivorna::filtered_room_set(
      set, measured, {std::get<tivorna::room_filter>(tivorna::parse_room_filter("drr_db=10:30"))});
  // The third entry is the missing none.wav: a failed reading is cached too.
  EXPECT_EQ(measured.size(), 3u);  // dry.wav once, though twice in the set
  const room_set& left = std::get<room_set>(kept);
  ASSERT_EQ(left.rooms.size(), 3u);
  EXPECT_EQ(left.rooms[1].name, "mixed");
  ASSERT_EQ(left.rooms[1].responses.size(), 1u);
  EXPECT_EQ(left.rooms[1].responses[0].path, dry);
  EXPECT_EQ(left.rooms[2].name, "lost");  // unread: it fails where drawn

  // The room "lost" is left out here, because its unreadable response would stay and keep the set
  // from becoming empty.
  const room_set readable = parsed("dry\t" + dry + "\nmixed\t" + mixed + "\n");
  const auto none = tivorna::filtered_room_set(
      readable, measured,
      {std::get<tivorna::room_filter>(tivorna::parse_room_filter("drr_db=30:40"))});
  EXPECT_EQ(std::get<std::string>(none), "the room filters leave no response of the room set");
  // No fit: the T60 of a response of two impulses is empty and lies in no range.
  const auto no_t60 = tivorna::filtered_room_set(
      readable, measured,
      {std::get<tivorna::room_filter>(tivorna::parse_room_filter("t60_s=-inf:inf"))});
  EXPECT_TRUE(std::holds_alternative<std::string>(no_t60));
  EXPECT_EQ(measured.size(), 3u);  // the same cache: nothing measured again
  const auto* dry_measures = std::get_if<tivorna::measured_response>(&measured.measures_of(dry));
  ASSERT_NE(dry_measures, nullptr);
  EXPECT_EQ(tivorna::joined_channels(dry_measures->channels, tivorna::report_measure::drr_db),
            "20,20");
  std::filesystem::remove_all(dir);
}

}  // namespace
