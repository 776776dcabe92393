// Rooms drawn from ranges: the refusals, the draws' rules, and pools whose room k is the same
// whatever the count, the jobs or the shard.
#include "simulation/room_draw.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "simulation/room_pool.h"
#include "simulation/sabine.h"

namespace {

using namespace tivorna;

// A folder of the test's own, made anew.
std::filesystem::path own_folder(const char* name) {
  // mkdtemp writes the chosen letters over the six X's in place, so it needs the string's own
  // writable buffer, and the same string is then the path.
  std::string pattern = ::testing::TempDir() + name + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
  return pattern;
}

// A valid set of ranges from which the tests start, each changing its own copy. Fields not set
// here keep their defaults, among them wall_distance and min_distance, which the tests read back
// from the struct.
room_ranges office_ranges() {
  room_ranges r;
  r.size = {value_range{4, 8}, value_range{3, 6}, value_range{2.5, 3.5}};
  r.walls = wall_rule::rt60;
  r.rt60 = {0.3, 0.9};
  r.rate = 8000;
  r.array = {array_shape::circular, 4, 0.05, {}};
  return r;
}

// Each row spoils a fresh copy of ranges that pass, so the fault reported comes from that row's
// change. The lambdas capture nothing, which lets them convert to the plain function pointer in
// the table.
TEST(RoomRanges, RefusalsNameTheirFault) {
  struct refusal {
    const char* name;
    void (*change)(room_ranges&);
    simulation_fault kind;
  };
  const refusal table[] = {
      {"rate", [](room_ranges& r) { r.rate = 100; }, simulation_fault::rate_too_low},
      {"side nan", [](room_ranges& r) { r.size[1].high = NAN; }, simulation_fault::side_invalid},
      {"side zero",
       [](room_ranges& r) {
         r.size[2] = {0, 3};
       },
       simulation_fault::side_invalid},
      {"side reversed",
       [](room_ranges& r) {
         r.size[0] = {8, 4};
       },
       simulation_fault::side_invalid},
      {"T60 too short for the largest room", [](room_ranges& r) { r.rt60.low = 0.1; },
       simulation_fault::absorption_above_one},
      {"absorption above 1",
       [](room_ranges& r) {
         // The low end, 0.2, is fine; the high end alone has to be enough for a refusal.
         r.walls = wall_rule::absorption;
         r.absorption = {0.2, 1.2};
       },
       simulation_fault::absorption_above_one},
      {"reflection above 1",
       [](room_ranges& r) {
         // The rule has to be switched along with the values, since office_ranges chooses its
         // walls by T60. One factor of the six is out of range.
         r.walls = wall_rule::reflection;
         r.reflection = {0.9, 0.9, 1.01, 0.9, 0.9, 0.9};
       },
       simulation_fault::reflection_outside},
      {"reflection negative",
       [](room_ranges& r) {
         r.walls = wall_rule::reflection;
         r.reflection = {0.9, 0.9, 0.9, 0.9, -0.1, 0.9};
       },
       simulation_fault::reflection_outside},
      {"length above 10 s", [](room_ranges& r) { r.length = 10.5; },
       simulation_fault::length_too_long},
      {"length zero", [](room_ranges& r) { r.length = 0.0; }, simulation_fault::length_invalid},
      {"source outside the smallest room",
       [](room_ranges& r) {
         // x = 5 would fit a room 8 m long but not one of 4 m. A fixed position has to lie inside
         // the smallest room that can be drawn.
         r.source = point3{5, 1, 1};
       },
       simulation_fault::position_outside},
      {"array centre outside",
       [](room_ranges& r) {
         r.mic = point3{1, 1, -0.1};
       },
       simulation_fault::position_outside},
      {"circle reaching a wall",
       [](room_ranges& r) {
         // The centre is inside the room, 3 cm from the wall at x = 0, but the circle around it
         // reaches past that wall.
         r.mic = point3{0.03, 1, 1};
       },
       simulation_fault::position_outside},
      {"microphone at the source",
       [](room_ranges& r) {
         // The circle is dropped first because its microphones stand away from the centre and so
         // would not coincide with a source placed there.
         r.array = {};
         r.source = point3{1, 1, 1};
         r.mic = point3{1, 1, 1};
       },
       simulation_fault::positions_coincide},
      {"wall distance filling the room", [](room_ranges& r) { r.wall_distance = 1.3; },
       simulation_fault::no_room_for_positions},
      {"no microphone",
       [](room_ranges& r) {
         r.array = {array_shape::offsets, 0, 0, {}};
       },
       simulation_fault::array_invalid},
  };
  // If the unchanged ranges were refused, the rows below would prove nothing about their own
  // changes.
  ASSERT_FALSE(check_ranges(office_ranges()).has_value());
  for (const refusal& c : table) {
    room_ranges r = office_ranges();
    c.change(r);
    const std::optional<simulation_failure> f = check_ranges(r);
    ASSERT_TRUE(f.has_value()) << c.name;
    EXPECT_EQ(f->kind, c.kind) << c.name << ": " << describe(*f);
  }
}

// By Sabine's formula the shortest T60 has absorption 1 on the whole surface. For 8 x 6 x 3.5 m
// the volume is 168 and the surface 194, so it is about 0.161 * 168 / 194 = 0.14 s, and the 0.1 s
// asked is too short. Larger rooms need the longer T60, so the largest one sets the limit.
TEST(RoomRanges, TooShortAT60NamesTheShortestTheLargestRoomAllows) {
  room_ranges r = office_ranges();
  r.rt60.low = 0.1;
  const double shortest = shortest_sabine_t60({8, 6, 3.5}, 343.0);
  char figure[32];
  std::snprintf(figure, sizeof figure, "%g s", shortest);
  const std::string words = describe(*check_ranges(r));
  EXPECT_NE(words.find(figure), std::string::npos) << words;
  // At exactly that T60 every wall absorbs everything, and the largest room is allowed.
  r.rt60.low = shortest * (1 + 1e-12);
  // The relative margin of 1e-12 keeps rounding from putting the absorption just above 1.
  EXPECT_FALSE(check_ranges(r).has_value());
}

// Checks the rules on 200 rooms of seed 7, each with its own generator keyed by the room's number,
// so a failing k can be drawn again by itself.
TEST(RoomDraws, PositionsKeepTheirDistancesAndTheArrayItsShape) {
  const room_ranges r = office_ranges();
  for (int k = 1; k <= 200; ++k) {
    seeded_draws draws(7, pool_room_key(k));
    const auto drawn = draw_room(r, draws);
    ASSERT_TRUE(std::holds_alternative<drawn_shoebox>(drawn)) << k;
    const room_setup& s = std::get<drawn_shoebox>(drawn).setup;
    for (int a = 0; a < 3; ++a) {
      EXPECT_GE(s.size[a], r.size[a].low);
      EXPECT_LE(s.size[a], r.size[a].high);
      EXPECT_GE(s.source[a], r.wall_distance);
      EXPECT_LE(s.source[a], s.size[a] - r.wall_distance);
      for (const point3& m : s.mics) {
        // The wall distance holds for the microphones themselves, not just for the array's centre.
        EXPECT_GE(m[a], r.wall_distance);
        EXPECT_LE(m[a], s.size[a] - r.wall_distance);
      }
    }
    // The mean below divides by a fixed 4, so the count has to be certain first.
    ASSERT_EQ(s.mics.size(), 4u);
    point3 centre{};
    for (const point3& m : s.mics)
      for (int a = 0; a < 3; ++a) centre[a] += m[a] / 4;
    // The minimum distance runs from the source to the array's centre, found here as the mean of
    // the microphones; the slack covers the rounding of that mean.
    EXPECT_GE(std::hypot(s.source[0] - centre[0], s.source[1] - centre[1], s.source[2] - centre[2]),
              r.min_distance - 1e-12);
    // Every wall alike, with Sabine's T60 within the range asked.
    const double t60 = sabine_t60(s.size, s.beta, s.sound_speed);
    // T60 is worked back from the drawn reflection factors, so it can miss the range's ends by
    // rounding.
    EXPECT_GE(t60, r.rt60.low * (1 - 1e-12));
    EXPECT_LE(t60, r.rt60.high * (1 + 1e-12));
    // The response lasts one T60, rounded to whole samples: 0.5 s at 8000 Hz gives 4000.
    EXPECT_EQ(s.length, std::llround(t60 * r.rate));
  }
}

// The diagonal of a 2 m cube is about 3.46 m, so no two points in it are 5 m apart. check_ranges
// accepts these ranges all the same, and the failure comes from draw_room, which gives up with
// draws_exhausted instead of looping forever.
TEST(RoomDraws, ImpossiblePositionsFailAfterTheirTries) {
  room_ranges r = office_ranges();
  r.size = {value_range{2, 2}, value_range{2, 2}, value_range{2, 2}};
  r.min_distance = 5;
  ASSERT_FALSE(check_ranges(r).has_value());
  seeded_draws draws(0, "x");
  const auto drawn = draw_room(r, draws);
  ASSERT_TRUE(std::holds_alternative<simulation_failure>(drawn));
  EXPECT_EQ(std::get<simulation_failure>(drawn).kind, simulation_fault::draws_exhausted);
}

TEST(ArrayShapes, TextAndFile) {
  const auto circle = parse_array_shape("circular:6:0.04");
  ASSERT_TRUE(circle.has_value());
  EXPECT_EQ(circle->shape, array_shape::circular);
  EXPECT_EQ(circle->count, 6);
  EXPECT_EQ(circle->spacing, 0.04);
  // The text form needs a shape, a count and a numeric spacing; a missing or unreadable part gives
  // no value, and so does a file name.
  EXPECT_FALSE(parse_array_shape("linear:4").has_value());
  EXPECT_FALSE(parse_array_shape("linear:4:x").has_value());
  EXPECT_FALSE(parse_array_shape("offsets.txt").has_value());

  const auto dir = own_folder("array_shapes");
  // The comment and the blank line are skipped, which leaves two points from four lines.
  std::ofstream(dir / "good.txt") << "# dx dy dz\n0 0 0\n\n0.1 -0.05 0.02\n";
  std::ofstream(dir / "bad.txt") << "0 0 0\n0.1 0.2\n";
  const auto good = read_array_offsets((dir / "good.txt").string());
  ASSERT_TRUE(std::holds_alternative<array_layout>(good));
  EXPECT_EQ(std::get<array_layout>(good).points.size(), 2u);
  const auto bad = read_array_offsets((dir / "bad.txt").string());
  ASSERT_TRUE(std::holds_alternative<simulation_failure>(bad));
  // The second line has two numbers where three are needed, and the message has to give the file
  // and that line.
  EXPECT_NE(std::get<simulation_failure>(bad).detail.find("bad.txt:2"), std::string::npos);
  std::filesystem::remove_all(dir);
}

std::string bytes_of(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One run writes rooms 1 to 3. The other asks for 5 rooms with several jobs and threads and takes
// shard 2 of 2. Room 2 is in both, so its file and its list entry can be compared.
TEST(RoomPool, RoomKIsTheSameWhateverTheCountJobsOrShard) {
  const auto base = own_folder("room_pool");
  pool_request small;
  small.ranges = office_ranges();
  // The largest of these rooms, 4 x 4 x 3 m, allows a T60 down to about 0.161 * 48 / 80 = 0.1 s,
  // so a low end of 0.2 is accepted.
  small.ranges.rt60 = {0.2, 0.3};
  small.ranges.size = {value_range{3, 4}, value_range{3, 4}, value_range{2.5, 3}};
  small.seed = 11;
  small.count = 3;
  small.directory = (base / "a").string();
  std::filesystem::create_directories(small.directory);
  // Copied once the ranges and seed are set, so both runs share them; the drawn rooms depend on
  // both.
  pool_request sharded = small;
  sharded.count = 5;
  sharded.jobs = 3;
  sharded.threads = 2;
  sharded.shard = 2;
  sharded.shards = 2;
  sharded.directory = (base / "b").string();
  std::filesystem::create_directories(sharded.directory);

  const pool_outcome a = write_pool(small);
  const pool_outcome b = write_pool(sharded);
  EXPECT_EQ(a.written, 3);
  EXPECT_EQ(b.written, 2);  // rooms 2 and 4
  EXPECT_TRUE(a.failed.empty() && b.failed.empty() && !a.list_failure && !b.list_failure);
  const std::string room2 = bytes_of(base / "a" / "room-00002.wav");
  // bytes_of gives an empty string for a file it cannot open, and two of those would compare
  // equal. More than the 44 bytes of a plain WAV header means that samples are there too.
  EXPECT_GT(room2.size(), 44u);
  EXPECT_EQ(room2, bytes_of(base / "b" / "room-00002.wav"));
  EXPECT_FALSE(std::filesystem::exists(base / "b" / "room-00001.wav"));

  // The list: a header comment, then a line a room, each shard naming its own rooms, with the
  // line a single run writes for each.
  EXPECT_FALSE(std::filesystem::exists(base / "b" / "rooms.tsv"));
  std::istringstream list(bytes_of(base / "b" / pool_list_file(2, 2)));
  std::istringstream whole(bytes_of(base / "a" / "rooms.tsv"));
  std::string line, whole_line;
  std::getline(list, line);
  EXPECT_EQ(line, pool_list_header());
  std::getline(whole, whole_line);
  std::vector<int> rooms;
  while (std::getline(list, line)) {
    // In "room-00002" the last digit is at index 9, which is enough for numbers below 10.
    const int k = line[9] - '0';
    rooms.push_back(k);
    const std::string expected_start = "room-0000" + std::to_string(k) + "\t" + sharded.directory +
                                       "/room-0000" + std::to_string(k) + ".wav\t1\t";
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    EXPECT_EQ(line.rfind(expected_start, 0), 0u) << line;
  }
  EXPECT_EQ(rooms, (std::vector<int>{2, 4}));
  // The header is already read, so this passes over room 1 and the next call reads room 2.
  std::getline(whole, whole_line);
  std::getline(whole, whole_line);
  // The columns before "\t1\t" hold the folder, which differs between the runs, so the comparison
  // starts there. The shard's list was read to its end above and is opened again: past its header,
  // the first line is room 2.
  EXPECT_EQ(whole_line.substr(whole_line.find("\t1\t")), [&] {
    std::istringstream again(bytes_of(base / "b" / pool_list_file(2, 2)));
    std::string l;
    std::getline(again, l);
    std::getline(again, l);
    return l.substr(l.find("\t1\t"));
  }());
  for (const auto& entry : std::filesystem::directory_iterator(base / "b"))
    EXPECT_NE(entry.path().filename().string()[0], '.') << "a hidden file was left";
  std::filesystem::remove_all(base);
}

}  // namespace

namespace {

// Two generators with the same seed and key go through the same steps. draw_other_source carries
// on from where draw_room left its generator, so the second source repeats exactly and still
// differs from the first.
TEST(RoomDraws, AnotherSourceKeepsTheSameRulesAndFollowsTheRoomsDraws) {
  const tivorna::room_ranges r = office_ranges();
  tivorna::seeded_draws draws(5, "out/a.wav");
  const auto room = std::get<tivorna::drawn_shoebox>(tivorna::draw_room(r, draws));
  tivorna::seeded_draws again(5, "out/a.wav");
  const auto same = std::get<tivorna::drawn_shoebox>(tivorna::draw_room(r, again));
  const auto p = std::get<tivorna::point3>(tivorna::draw_other_source(r, room, draws));
  const auto q = std::get<tivorna::point3>(tivorna::draw_other_source(r, same, again));
  EXPECT_EQ(p, q);
  EXPECT_NE(p, room.setup.source);
  // The room keeps its array's centre, so no mean has to be taken and no slack is needed.
  EXPECT_GE(std::hypot(p[0] - room.centre[0], p[1] - room.centre[1], p[2] - room.centre[2]),
            r.min_distance);
  for (int a = 0; a < 3; ++a) {
    EXPECT_GE(p[a], r.wall_distance);
    EXPECT_LE(p[a], room.setup.size[a] - r.wall_distance);
  }
}

}  // namespace
