// Room sets: rooms a conversion draws its response from, each room a set of responses (source
// and microphone positions) with weights.
#ifndef TIVORNA_ROOMS_ROOM_SET_H
#define TIVORNA_ROOMS_ROOM_SET_H

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/noise.h"

namespace tivorna {

struct room_response {
  std::string path;  // as written in the list
  double weight = 1;
};

struct room {
  std::string name;
  std::vector<room_response> responses;  // in the list's order
};

// Rooms in the order of their first line; never empty, nor is any room.
struct room_set {
  std::vector<room> rooms;
};

// Why a list was refused: at a line (counted from 1 over every line), or the whole file
// (line 0: it could not be read, error its errno, or it names no response).
struct room_set_refusal {
  int line = 0;
  int error = 0;
  std::string words;
};

// A list of a response a line, fields separated by tabs: ROOM, RESPONSE and an optional WEIGHT
// (a finite number > 0, 1 where absent). Blank lines (spaces and tabs only) and lines beginning
// with '#' are skipped, a leading byte-order mark and a "\r" before each "\n" ignored, as in a
// batch list. Refused: fewer than two fields or more than three, an empty room name or
// response, a weight that is not a finite number > 0, a list with no response.
std::variant<room_set, room_set_refusal> parse_room_set(std::string_view text);

// The list in the file at path.
std::variant<room_set, room_set_refusal> read_room_set(const std::string& path);

// "FILE:LINE: words", or for the whole file "FILE: words" (with the system's reason for a
// file that could not be read), for the user to read after "tivorna: ".
std::string describe_refusal(const room_set_refusal& refusal, const std::string& path);

// What a response field draws: "@" any room (""), "@NAME" room NAME; a path draws nothing.
std::optional<std::string_view> drawn_room(std::string_view response_field);

// The words for a response field the set can't draw from (set null: no set was given), or
// nothing where it can (a path, "@", or "@NAME" of a room of the set).
std::optional<std::string> refused_room_field(const room_set* set, std::string_view field);

// A response of the set: for room_name "" a room with probability proportional to the sum of
// its responses' weights, then a response of it in proportion to its weight; for a name, a
// response of that room (which must be in the set). Each choice takes one draw of draws (so
// "@" takes two and "@NAME" one), after whatever draws were taken before.
//
// A choice among weights w[0..n-1] (sums in increasing index, W their total) takes
// t = draws.uniform(0, W) and picks the first i with t < w[0] + ... + w[i], the last where t
// reaches W.
const room_response& draw_response(const room_set& set, std::string_view room_name,
                                   seeded_draws& draws);

}  // namespace tivorna

#endif
