// Rooms drawn from ranges: the sides, the walls, the array's turn and the positions, taken from
// a seeded generator in one fixed order, after the ranges have been checked as a whole.
#ifndef TIVORNA_SIMULATION_ROOM_DRAW_H
#define TIVORNA_SIMULATION_ROOM_DRAW_H

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/noise.h"
#include "simulation/image_method.h"
#include "simulation/simulation_failure.h"

namespace tivorna {

// A value drawn uniformly in [low, high]; a fixed one has low == high.
struct value_range {
  double low = 0;
  double high = 0;
};

enum class wall_rule {
  rt60,        // every wall β = sqrt(1 - α), α from Sabine's formula for the drawn T60
  absorption,  // every wall β = sqrt(1 - α), α drawn
  reflection,  // β given for each wall
};

enum class array_shape {
  single,     // one microphone at the centre
  circular,   // count microphones on a circle of radius spacing about the centre, turned
  linear,     // count microphones spacing apart along a line through the centre, turned
  offsets,    // points: offsets from the centre, not turned
  positions,  // points: the microphones' own places; no centre is drawn
};

struct array_layout {
  array_shape shape = array_shape::single;
  int count = 1;
  double spacing = 0;  // metres: the circle's radius, or the distance between neighbours
  std::vector<point3> points;
};

// The most microphones an array may have, as many channels as an input may.
inline constexpr int max_array_microphones = 1024;

// The longest response.
inline constexpr double max_simulation_seconds = 10.0;

// Position draws for one room before it fails.
inline constexpr int draw_tries = 1000;

struct room_ranges {
  std::array<value_range, 3> size{};  // metres
  wall_rule walls = wall_rule::absorption;
  value_range rt60;        // seconds, with wall_rule::rt60
  value_range absorption;  // with wall_rule::absorption
  wall_reflections reflection{};
  double sound_speed = 343.0;
  std::optional<point3> source;  // drawn where not given
  std::optional<point3> mic;     // the array's centre, drawn where not given
  double wall_distance = 0.5;
  double min_distance = 0.5;  // between the source and the array's centre, where drawn
  array_layout array;
  int rate = 0;
  std::optional<double> length;  // seconds; default the drawn room's Sabine T60, at most 10 s
  int max_order = -1;
  bool high_pass = true;
};

// Every refusal the ranges call for, the first found: nothing that these pass can fail to be
// drawn but by running out of tries.
std::optional<simulation_failure> check_ranges(const room_ranges& ranges);

struct drawn_shoebox {
  room_setup setup;
  point3 centre{};         // the array's centre (the mean of given positions)
  double array_angle = 0;  // radians, the turn about z of a circular or linear array
  int tries = 0;           // position draws taken
};

// One room from checked ranges. The draws, each taken whether or not its value is needed so
// that none changes another: the sides x, y, z; the T60 or absorption; the array's angle in
// [0, 2π); then for each try the source's x, y, z and the centre's x, y, z, in the box shrunk
// by the wall distance, until source and centre are min_distance apart (where either is drawn)
// and every microphone is in that box (where the centre is drawn); draws_exhausted after
// draw_tries.
std::variant<drawn_shoebox, simulation_failure> draw_room(const room_ranges& ranges,
                                                          seeded_draws& draws);

// Another source in a drawn room (a point noise's), from the draws that follow the room's: x, y,
// z a try in the box shrunk by the wall distance, until it is min_distance from the array's
// centre and at no microphone; draws_exhausted after draw_tries. The room's response to it is
// the room's setup with this source.
std::variant<point3, simulation_failure> draw_other_source(const room_ranges& ranges,
                                                           const drawn_shoebox& room,
                                                           seeded_draws& draws);

// The key of a pool's room k (from 1) for its draws: k in decimal.
std::string pool_room_key(int k);

// "circular:N:R" or "linear:N:D" (N microphones, metres); anything else is taken as the name of
// a file of offsets, for read_array_offsets.
std::optional<array_layout> parse_array_shape(const std::string& text);

// Lines of "DX DY DZ" in metres, separated by blanks; empty lines and lines beginning with #
// are skipped.
std::variant<array_layout, simulation_failure> read_array_offsets(const std::string& path);

// The report's fields for one simulated room.
struct simulation_report {
  point3 room_size{};
  point3 source{};
  std::vector<point3> mics;
  wall_reflections beta{};
  std::vector<std::int64_t> images;  // kept, for each microphone
  std::string sim_method;
};

simulation_report report_of(const room_setup& setup, const shoebox_response& response);

}  // namespace tivorna

#endif
