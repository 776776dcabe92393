/*
 * Turns ranges into one concrete room in two stages. check_ranges refuses bad input and tests
 * given positions against the smallest room the ranges allow, so draw_room can use the ranges
 * without checking them again. draw_room fixes the sides, walls and length once and retries only
 * the positions; draw_other_source then places a further source in the room so made. The
 * seeded_draws passed in is the state they share: adding, dropping or reordering a draw changes
 * the rooms that a seed gives. The remaining functions read array layouts from text and gather the
 * report.
 */
#include "simulation/room_draw.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>

#include "simulation/sabine.h"

namespace tivorna {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// The buffer bounds a message at 255 bytes; snprintf cuts a longer one short instead of
// overrunning. The arguments must match the format's types, since nothing here converts them.
std::string figures(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

simulation_failure fault(simulation_fault kind, std::string detail = {}) {
  return {kind, std::move(detail)};
}

bool finite_positive(double v) { return std::isfinite(v) && v > 0; }
bool finite_non_negative(double v) { return std::isfinite(v) && v >= 0; }
bool ordered(const value_range& r) { return r.low <= r.high; }

point3 lows(const room_ranges& r) { return {r.size[0].low, r.size[1].low, r.size[2].low}; }
point3 highs(const room_ranges& r) { return {r.size[0].high, r.size[1].high, r.size[2].high}; }

// The walls themselves count as inside. The test is written as a negated conjunction so that a NaN
// coordinate, which fails both comparisons, is refused.
bool inside(const point3& p, const point3& room) {
  for (int a = 0; a < 3; ++a)
    if (!(p[a] >= 0 && p[a] <= room[a])) return false;
  return true;
}

// How far the array's microphones may lie from its centre in x and y (any turn) and in z.
std::array<double, 2> array_reach(const array_layout& a) {
  switch (a.shape) {
    case array_shape::circular:
      return {a.spacing, 0};
    case array_shape::linear:
      // The outermost microphones lie half the line's length from the centre: 4 at 0.05 m reach
      // 0.5 · 3 · 0.05 = 0.075 m.
      return {0.5 * (a.count - 1) * a.spacing, 0};
    default:
      return {0, 0};
  }
}

// The microphones about a centre, the circle or line turned by angle.
std::vector<point3> microphones(const array_layout& a, const point3& centre, double angle) {
  std::vector<point3> mics;
  switch (a.shape) {
    case array_shape::single:
      mics.push_back(centre);
      break;
    case array_shape::circular:
      for (int i = 0; i < a.count; ++i) {
        // Equal steps of a full turn: with count 4 and angle 0 the microphones stand at 0, π/2, π
        // and 3π/2.
        const double phi = angle + two_pi * i / a.count;
        mics.push_back({centre[0] + a.spacing * std::cos(phi),
                        centre[1] + a.spacing * std::sin(phi), centre[2]});
      }
      break;
    case array_shape::linear:
      for (int i = 0; i < a.count; ++i) {
        // Signed distance from the centre, symmetric about it: 4 microphones at 0.05 m give
        // -0.075, -0.025, 0.025 and 0.075. An odd count puts one at the centre.
        const double along = (i - 0.5 * (a.count - 1)) * a.spacing;
        mics.push_back(
            {centre[0] + along * std::cos(angle), centre[1] + along * std::sin(angle), centre[2]});
      }
      break;
    case array_shape::offsets:
      for (const point3& o : a.points)
        mics.push_back({centre[0] + o[0], centre[1] + o[1], centre[2] + o[2]});
      break;
    case array_shape::positions:
      // The points are already room coordinates, so centre and angle play no part.
      mics = a.points;
      break;
  }
  return mics;
}

// Both ends of each side must be finite and above 0. As in the other checks, an empty optional
// means that nothing was refused.
std::optional<simulation_failure> check_sides(const room_ranges& r) {
  static const char* const axis[] = {"x", "y", "z"};
  for (int a = 0; a < 3; ++a) {
    const value_range& s = r.size[a];
    if (!finite_positive(s.low) || !finite_positive(s.high) || !ordered(s))
      return fault(simulation_fault::side_invalid,
                   figures("%s: %g to %g m", axis[a], s.low, s.high));
  }
  return {};
}

std::optional<simulation_failure> check_walls(const room_ranges& r) {
  switch (r.walls) {
    case wall_rule::rt60: {
      if (!finite_positive(r.rt60.low) || !finite_positive(r.rt60.high) || !ordered(r.rt60))
        return fault(simulation_fault::rt60_invalid,
                     figures("%g to %g s", r.rt60.low, r.rt60.high));
      // α grows with each side and falls with T60: the largest room at the shortest T60 needs
      // the most.
      const point3 largest = highs(r);
      // An α above 1 has to be stopped here, because reflections_for takes sqrt(1 - α) and would
      // get NaN. Testing this one extreme covers every room and T60 in the ranges.
      const double alpha = sabine_absorption(largest, r.sound_speed, r.rt60.low);
      if (alpha > 1)
        return fault(simulation_fault::absorption_above_one,
                     figures("a T60 of %g s in a room of %g x %g x %g m needs α = %g; the "
                             "shortest T60 that room allows is %g s",
                             r.rt60.low, largest[0], largest[1], largest[2], alpha,
                             shortest_sabine_t60(largest, r.sound_speed)));
      return {};
    }
    case wall_rule::absorption: {
      const value_range& a = r.absorption;
      if (!std::isfinite(a.low) || !std::isfinite(a.high) || !ordered(a))
        return fault(simulation_fault::reflection_outside,
                     figures("absorption %g to %g", a.low, a.high));
      if (a.high > 1)
        return fault(simulation_fault::absorption_above_one,
                     figures("absorption %g; the shortest T60 the largest room allows is %g s",
                             a.high, shortest_sabine_t60(highs(r), r.sound_speed)));
      // A negative α would make a wall reflect more than it receives: -0.21 gives β = sqrt(1.21) =
      // 1.1.
      if (a.low < 0)
        return fault(simulation_fault::reflection_outside,
                     figures("absorption %g gives β = %g", a.low, std::sqrt(1 - a.low)));
      return {};
    }
    case wall_rule::reflection:
      for (int wall = 0; wall < 6; ++wall)
        if (!(r.reflection[wall] >= 0 && r.reflection[wall] <= 1))
          return fault(simulation_fault::reflection_outside,
                       figures("wall %d: β = %g", wall + 1, r.reflection[wall]));
      return {};
  }
  return {};
}

std::optional<simulation_failure> check_array(const array_layout& a) {
  const bool listed = a.shape == array_shape::offsets || a.shape == array_shape::positions;
  // Listed shapes are counted by their points, not by the count field. A negative count turns into
  // a huge std::size_t in the cast, so the upper bound refuses it.
  const std::size_t count = listed ? a.points.size() : static_cast<std::size_t>(a.count);
  if (count < 1 || count > static_cast<std::size_t>(max_array_microphones))
    return fault(simulation_fault::array_invalid,
                 figures("%zu microphones (1 to %d)", count, max_array_microphones));
  if (!finite_non_negative(a.spacing))
    return fault(simulation_fault::array_invalid, figures("spacing %g m", a.spacing));
  for (const point3& p : a.points)
    for (const double v : p)
      if (!std::isfinite(v)) return fault(simulation_fault::array_invalid, "a point not finite");
  return {};
}

std::optional<simulation_failure> check_positions(const room_ranges& r) {
  // A given position must hold whatever sides are drawn, and a point inside the smallest room is
  // inside all the others.
  const point3 smallest = lows(r);
  const auto outside = [&](const char* what, const point3& p) {
    return fault(simulation_fault::position_outside,
                 figures("%s (%g, %g, %g) m in a room of %g x %g x %g m", what, p[0], p[1], p[2],
                         smallest[0], smallest[1], smallest[2]));
  };
  if (r.source && !inside(*r.source, smallest)) return outside("the source", *r.source);
  const bool centre_drawn = !r.mic && r.array.shape != array_shape::positions;
  if (r.mic && r.array.shape != array_shape::positions) {
    // A turned circle or line must fit at every angle.
    const auto [across, up] = array_reach(r.array);
    const point3& c = *r.mic;
    // Angle 0 gives offsets their real places, since they are not turned. For a circle or line it
    // is just one of the possible turns, so the reach test below covers the rest.
    for (const point3& m : microphones(r.array, c, 0))
      if (!inside(m, smallest)) return outside("a microphone", m);
    if (c[0] - across < 0 || c[0] + across > smallest[0] || c[1] - across < 0 ||
        c[1] + across > smallest[1] || c[2] - up < 0 || c[2] + up > smallest[2])
      return outside("the array about", c);
  }
  if (r.array.shape == array_shape::positions)
    for (const point3& m : r.array.points)
      if (!inside(m, smallest)) return outside("a microphone", m);
  // Coincidence is tested here only where the microphones' places are known before drawing. Those
  // of a circle or line depend on the drawn angle, so draw_room compares them with the source
  // instead. For positions the zero centre is a filler that microphones ignores.
  if (r.source && !centre_drawn)
    for (const point3& m : microphones(r.array, r.mic.value_or(point3{}), 0))
      if (m == *r.source && r.array.shape != array_shape::circular &&
          r.array.shape != array_shape::linear)
        return fault(simulation_fault::positions_coincide,
                     figures("(%g, %g, %g) m", m[0], m[1], m[2]));
  // Whatever is drawn comes from the box between wall_distance and side - wall_distance, which
  // must not be inverted even in the smallest room. At 0.5 m a side of 0.9 m is refused (0.4 <
  // 0.5), while 1 m passes with a single possible coordinate.
  if ((!r.source || centre_drawn))
    for (int a = 0; a < 3; ++a)
      if (smallest[a] - r.wall_distance < r.wall_distance)
        return fault(
            simulation_fault::no_room_for_positions,
            figures("%g m from the walls of a side of %g m", r.wall_distance, smallest[a]));
  return {};
}

double length_seconds(const room_ranges& r, const room_setup& s) {
  if (r.length) return *r.length;
  // The argument order matters: std::min returns its first argument when the comparison is false,
  // so an infinite or NaN T60 also ends at the limit.
  return std::min(max_simulation_seconds, sabine_t60(s.size, s.beta, s.sound_speed));
}

// wall_draw is read according to the rule: a T60 in seconds, an absorption, or nothing where β is
// given. An absorption of 0.36 gives β = sqrt(0.64) = 0.8 on all six walls. check_walls must have
// passed, or the root may be of a negative number.
wall_reflections reflections_for(const room_ranges& r, const point3& size, double wall_draw) {
  wall_reflections beta{};
  switch (r.walls) {
    case wall_rule::rt60:
      beta.fill(std::sqrt(1.0 - sabine_absorption(size, r.sound_speed, wall_draw)));
      break;
    case wall_rule::absorption:
      beta.fill(std::sqrt(1.0 - wall_draw));
      break;
    case wall_rule::reflection:
      beta = r.reflection;
      break;
  }
  return beta;
}

double distance(const point3& a, const point3& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

}  // namespace

// The order carries meaning: check_walls computes with the sides and the sound speed, the length
// test with the rate, and check_positions builds microphones from an array whose count must
// already be bounded.
std::optional<simulation_failure> check_ranges(const room_ranges& r) {
  if (r.rate < lowest_simulation_rate)
    return fault(simulation_fault::rate_too_low,
                 figures("%d Hz (at least %d Hz)", r.rate, lowest_simulation_rate));
  if (!finite_positive(r.sound_speed))
    return fault(simulation_fault::sound_speed_invalid, figures("%g m/s", r.sound_speed));
  if (auto f = check_sides(r)) return f;
  if (auto f = check_walls(r)) return f;
  if (r.length) {
    // A length that rounds to no sample is refused too: 0.00003 s at 16000 Hz is 0.48 samples,
    // which rounds to 0.
    if (!finite_positive(*r.length) || std::llround(*r.length * r.rate) < 1)
      return fault(simulation_fault::length_invalid, figures("%g s", *r.length));
    if (*r.length > max_simulation_seconds)
      return fault(simulation_fault::length_too_long, figures("%g s", *r.length));
  }
  if (r.max_order < -1)
    return fault(simulation_fault::max_order_invalid, figures("%d", r.max_order));
  if (!finite_non_negative(r.wall_distance) || !finite_non_negative(r.min_distance))
    return fault(
        simulation_fault::distance_invalid,
        figures("wall distance %g m, minimum distance %g m", r.wall_distance, r.min_distance));
  if (auto f = check_array(r.array)) return f;
  return check_positions(r);
}

std::variant<drawn_shoebox, simulation_failure> draw_room(const room_ranges& r,
                                                          seeded_draws& draws) {
  drawn_shoebox room;
  room_setup& s = room.setup;
  for (int a = 0; a < 3; ++a) s.size[a] = draws.uniform(r.size[a].low, r.size[a].high);
  const value_range& walls = r.walls == wall_rule::rt60 ? r.rt60 : r.absorption;
  // Under wall_rule::reflection the value is discarded, but the draw still moves the generator on,
  // so the angle and positions after it stay the same whichever rule is set.
  const double wall_draw = draws.uniform(walls.low, walls.high);
  room.array_angle = draws.uniform(0.0, two_pi);
  // Rounding in the draw may land on the upper end; folding it to 0 keeps the angle in [0, 2π).
  if (room.array_angle >= two_pi) room.array_angle = 0;
  s.beta = reflections_for(r, s.size, wall_draw);
  s.sound_speed = r.sound_speed;
  s.rate = r.rate;
  s.max_order = r.max_order;
  s.high_pass = r.high_pass;
  const double seconds = length_seconds(r, s);
  // check_ranges vouches only for a given length. One derived from the drawn room's T60 may round
  // to 0, hence the floor of 1; 0.25 s at 16000 Hz gives 4000.
  s.length = std::max<std::int64_t>(1, std::llround(seconds * r.rate));

  const bool centre_drawn = !r.mic && r.array.shape != array_shape::positions;
  point3 box_low, box_high;
  for (int a = 0; a < 3; ++a) {
    box_low[a] = r.wall_distance;
    box_high[a] = s.size[a] - r.wall_distance;
  }
  for (room.tries = 1; room.tries <= draw_tries; ++room.tries) {
    point3 source, centre;
    // Both points are drawn before the given ones overwrite them, so each try uses six draws
    // whatever was given.
    for (int a = 0; a < 3; ++a) source[a] = draws.uniform(box_low[a], box_high[a]);
    for (int a = 0; a < 3; ++a) centre[a] = draws.uniform(box_low[a], box_high[a]);
    if (r.source) source = *r.source;
    if (r.mic) centre = *r.mic;
    // With source and centre both given, min_distance is not enforced: the caller's positions
    // stand as they are. Given microphone positions have no centre to measure from, so they skip
    // the test as well.
    const bool drawn = !r.source || centre_drawn;
    if (drawn && r.array.shape != array_shape::positions &&
        distance(source, centre) < r.min_distance)
      continue;
    std::vector<point3> mics = microphones(r.array, centre, room.array_angle);
    bool fits = true;
    for (const point3& m : mics) {
      // A microphone exactly at the source would be at distance 0, where the gain 1 / (4π ·
      // distance) has no value. The box test applies to drawn centres only; around a given centre,
      // microphones may stand closer to the walls than wall_distance.
      if (m == source) fits = false;
      if (centre_drawn)
        for (int a = 0; a < 3; ++a)
          if (!(m[a] >= box_low[a] && m[a] <= box_high[a])) fits = false;
    }
    if (!fits) {
      if (!drawn) break;  // nothing drawn would change it
      continue;
    }
    s.source = source;
    s.mics = std::move(mics);
    room.centre = centre;
    // The centre drawn in the loop means nothing for given positions, so their mean replaces it;
    // draw_other_source measures its distance from there. Points at x = 1 and x = 3 give 2.
    // check_array ensures at least one microphone, so the division is defined.
    if (r.array.shape == array_shape::positions) {
      room.centre = {};
      for (const point3& m : s.mics)
        for (int a = 0; a < 3; ++a) room.centre[a] += m[a] / static_cast<double>(s.mics.size());
    }
    return room;
  }
  return fault(
      simulation_fault::draws_exhausted,
      figures("%d tries in a room of %g x %g x %g m, %g m from the walls and %g m "
              "apart",
              draw_tries, s.size[0], s.size[1], s.size[2], r.wall_distance, r.min_distance));
}

std::variant<point3, simulation_failure> draw_other_source(const room_ranges& r,
                                                           const drawn_shoebox& room,
                                                           seeded_draws& draws) {
  const room_setup& s = room.setup;
  for (int tries = 1; tries <= draw_tries; ++tries) {
    point3 p;
    for (int a = 0; a < 3; ++a) p[a] = draws.uniform(r.wall_distance, s.size[a] - r.wall_distance);
    if (distance(p, room.centre) < r.min_distance) continue;
    bool apart = true;
    // Distance from the centre does not rule this out: on a circle of radius 0.6 m the microphones
    // lie beyond a min_distance of 0.5 m.
    for (const point3& m : s.mics) apart = apart && m != p;
    if (apart) return p;
  }
  return fault(simulation_fault::draws_exhausted,
               figures("%d tries for another source, %g m from the array's centre", draw_tries,
                       r.min_distance));
}

std::string pool_room_key(int k) { return std::to_string(k); }

// Only the syntax is judged here. "linear:4:0.05" gives count 4 and spacing 0.05, and
// "circular:0:0.1" parses too, its count being left for check_array to refuse.
std::optional<array_layout> parse_array_shape(const std::string& text) {
  array_layout a;
  if (text.rfind("circular:", 0) == 0)
    a.shape = array_shape::circular;
  else if (text.rfind("linear:", 0) == 0)
    a.shape = array_shape::linear;
  else
    return std::nullopt;
  const std::string rest = text.substr(text.find(':') + 1);
  const std::size_t colon = rest.find(':');
  if (colon == std::string::npos) return std::nullopt;
  try {
    std::size_t used = 0;
    const std::string count = rest.substr(0, colon);
    a.count = std::stoi(count, &used);
    // std::stoi stops at the first character it cannot use, so "4x" would pass as 4 without this
    // comparison. Text with no number, or one out of range, throws and ends in the catch below.
    if (used != count.size()) return std::nullopt;
    const std::string spacing = rest.substr(colon + 1);
    a.spacing = std::stod(spacing, &used);
    if (used != spacing.size()) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return a;
}

std::variant<array_layout, simulation_failure> read_array_offsets(const std::string& path) {
  std::ifstream in(path);
  if (!in) return fault(simulation_fault::array_invalid, path + ": cannot be read");
  array_layout a;
  a.shape = array_shape::offsets;
  std::string line;
  // Skipped lines are counted as well, so the number in a message is the line's place in the file.
  // A line of blanks alone is not empty and is refused for want of numbers.
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    point3 p{};
    std::string extra;
    if (!(fields >> p[0] >> p[1] >> p[2]) || (fields >> extra))
      return fault(simulation_fault::array_invalid,
                   path + ":" + std::to_string(number) + ": not three offsets DX DY DZ");
    a.points.push_back(p);
  }
  // std::getline ends the loop at the end of the file and on a read error alike; bad() tells the
  // error apart, so that a partly read array is not returned.
  if (in.bad()) return fault(simulation_fault::array_invalid, path + ": cannot be read");
  // A file without any offsets succeeds with count 0, which check_array then refuses.
  a.count = static_cast<int>(a.points.size());
  return a;
}

simulation_report report_of(const room_setup& setup, const shoebox_response& response) {
  return {setup.size, setup.source, setup.mics, setup.beta, response.images, simulation_method};
}

}  // namespace tivorna
