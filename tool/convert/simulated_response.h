// A response field of "sim:": the output's own room, drawn from the conversion's generator and
// simulated by the image method, as the conversion takes a response. One place for what the
// field means, so that the conversion reads its response through one choice.
#ifndef TIVORNA_CONVERT_SIMULATED_RESPONSE_H
#define TIVORNA_CONVERT_SIMULATED_RESPONSE_H

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/failure.h"
#include "core/noise.h"
#include "io/sound.h"
#include "simulation/room_draw.h"

namespace tivorna {

// The response field that asks for a simulated room ("./sim:" names a file of that name).
inline constexpr std::string_view simulated_response_field = "sim:";
bool is_simulated_response(std::string_view response_field);

struct simulated_room {
  sound response;  // doubles, one channel a microphone, at the speech's rate
  simulation_report report;
  room_ranges ranges;  // as checked, at the speech's rate
  drawn_shoebox room;  // as drawn, for the point noises' sources in it
};

// The room drawn from ranges at rate with draws (the conversion's generator, after every draw
// that comes before the room), then simulated on threads. Each sample is rounded to a float and
// taken in 16-bit steps (times 32768, exact), exactly as a pool's file of the same room is
// read, so that sim: and the pool's room give the same output bytes. A room that can't be
// checked at this rate or drawn is a room_unsimulated failure for output; a lack of memory,
// out_of_memory.
std::variant<simulated_room, failure> simulate_response(room_ranges ranges, int rate,
                                                        seeded_draws& draws, int threads,
                                                        const std::string& output);

// A point noise's response in a simulated room: a source of its own drawn in the room from draws
// (after the room's, one source per point noise in the scene's order), heard by the same
// microphones with the same length and options, taken as the room's own response is.
struct simulated_point {
  sound response;
  point3 source{};
};

std::variant<simulated_point, failure> simulate_point(const simulated_room& room,
                                                      seeded_draws& draws, int threads,
                                                      const std::string& output);

// The noise report's name of a point noise heard in a simulated room: "sim:" and its source.
std::string simulated_point_name(const point3& source);

}  // namespace tivorna

#endif
