/*
 * Draws a shoebox room, simulates its response and puts the samples on the scale the conversion
 * expects. simulate_response comes first and keeps the checked ranges and the drawn room in its
 * result. simulate_point needs both to place a further source in the same room. The two share the
 * caller's generator by reference, so the order of calls fixes what each one draws.
 */
#include "convert/simulated_response.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <utility>
#include <vector>

#include "simulation/image_method.h"

namespace tivorna {

namespace {

// Each sample rounded to a float and taken in 16-bit steps (times 32768, exact), as a pool's
// file of the same room is read.
sound as_read(const shoebox_response& made) {
  std::vector<double> samples(made.samples.size());
  // The rounding to float must come before the scaling: 0.5 becomes 16384, and 0.1 about
  // 3276.80005, carrying the float's error with it.
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<double>(static_cast<float>(made.samples[i])) * 32768.0;
  sound out;
  out.channels = made.channels;
  out.rate = made.rate;
  out.samples = std::move(samples);
  return out;
}

}  // namespace

bool is_simulated_response(std::string_view response_field) {
  // The whole field must match, so a longer text that merely starts the same way is not a
  // simulated room.
  return response_field == simulated_response_field;
}

std::variant<simulated_room, failure> simulate_response(room_ranges ranges, int rate,
                                                        seeded_draws& draws, int threads,
                                                        const std::string& output) {
  const auto unsimulated = [&](const simulation_failure& f) {
    return failure{failure_kind::room_unsimulated, file_role::response, output, 0, describe(f)};
  };
  // Set before the check, so that the check, the draw and the ranges kept for later points all use
  // the speech's rate. ranges is a copy, and the caller's stays as it was.
  ranges.rate = rate;
  if (auto refused = check_ranges(ranges)) return unsimulated(*refused);
  std::variant<drawn_shoebox, simulation_failure> drawn = draw_room(ranges, draws);
  if (const auto* f = std::get_if<simulation_failure>(&drawn)) return unsimulated(*f);
  const drawn_shoebox& room = std::get<drawn_shoebox>(drawn);
  try {
    // The thread count is brought into 1 to 256: 0 becomes 1 and 500 becomes 256.
    const shoebox_response made = simulate_room(room.setup, std::clamp(threads, 1, 256));
    simulated_room out;
    out.response = as_read(made);
    out.report = report_of(room.setup, made);
    out.ranges = ranges;
    out.room = room;
    return out;
  } catch (const std::bad_alloc&) {
    return failure{failure_kind::out_of_memory, file_role::response, output, 0, {}};
  }
}

// ---- a point noise's own source in the simulated room ----
std::variant<simulated_point, failure> simulate_point(const simulated_room& room,
                                                      seeded_draws& draws, int threads,
                                                      const std::string& output) {
  std::variant<point3, simulation_failure> drawn = draw_other_source(room.ranges, room.room, draws);
  if (const auto* f = std::get_if<simulation_failure>(&drawn))
    return failure{failure_kind::room_unsimulated, file_role::response, output, 0, describe(*f)};
  // A copy in which only the source changes, so the room stays as drawn for the next point noise.
  room_setup setup = room.room.setup;
  setup.source = std::get<point3>(drawn);
  try {
    return simulated_point{as_read(simulate_room(setup, std::clamp(threads, 1, 256))),
                           setup.source};
  } catch (const std::bad_alloc&) {
    return failure{failure_kind::out_of_memory, file_role::response, output, 0, {}};
  }
}

std::string simulated_point_name(const point3& source) {
  std::string name(simulated_response_field);
  for (std::size_t a = 0; a < source.size(); ++a) {
    char text[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same value,
    // and ignores the locale, so a comma can only be a separator. A source at 1.5, 2 and 0.25
    // gives "sim:1.5,2,0.25".
    const auto end = std::to_chars(text, text + sizeof text, source[a]).ptr;
    if (a > 0) name += ',';
    name.append(text, end);
  }
  return name;
}
// ---- end of the point noise's own source ----

}  // namespace tivorna
