/*
 * Builds a room set from a tab-separated list and draws responses from it by weight.
 * parse_room_set adds line after line and stops at the first refusal, which describe_refusal puts
 * into words. A response field starting with '@' asks for a draw: refused_room_field checks it
 * against the set beforehand, and draw_response expects a name that has passed. The order of rooms
 * and responses is that of the list, and the draws depend on it.
 */
#include "rooms/room_set.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "io/list_lines.h"

namespace tivorna {

namespace {

// A finite number > 0, the whole field.
std::optional<double> weight_of(std::string_view field) {
  double weight = 0;
  const char* end = field.data() + field.size();
  const auto [ptr, ec] = std::from_chars(field.data(), end, weight);
  if (ec != std::errc() || ptr != end || !std::isfinite(weight) || !(weight > 0))
    return std::nullopt;
  return weight;
}

// Finds the room or appends it, so lines of one room need not stand together. The reference holds
// only until another room is added, since the vector may then move its rooms.
room& room_named(room_set& set, std::string_view name) {
  for (room& r : set.rooms)
    if (r.name == name) return r;
  set.rooms.push_back({std::string(name), {}});
  return set.rooms.back();
}

std::optional<room_set_refusal> add_line(room_set& set, const listed_line& line) {
  const int number = line.number;
  const std::vector<std::string_view>& fields = line.fields;
  // Fields past the weight are the list's own (a pool's parameters and measures): not read.
  if (fields.size() < 2)
    return room_set_refusal{number, 0,
                            "a line must hold ROOM, RESPONSE and an optional WEIGHT, separated "
                            "by tabs; this one has " +
                                std::to_string(fields.size()) + " field" +
                                (fields.size() == 1 ? "" : "s")};
  if (fields[0].empty()) return room_set_refusal{number, 0, "the room's name is empty"};
  if (fields[1].empty()) return room_set_refusal{number, 0, "the response is empty"};
  double weight = 1;
  if (fields.size() >= 3) {
    const std::optional<double> given = weight_of(fields[2]);
    if (!given)
      return room_set_refusal{
          number, 0, "the weight '" + std::string(fields[2]) + "' is not a finite number > 0"};
    weight = *given;
  }
  // Reached only once every field has passed, so a refused line leaves no empty room behind. The
  // fields are copied because they are views into the list's text, which the set outlives. A
  // response listed twice is kept twice, and its weights add up in the draw.
  room_named(set, fields[0]).responses.push_back({std::string(fields[1]), weight});
  return std::nullopt;
}

const room* find_room(const room_set& set, std::string_view name) {
  for (const room& r : set.rooms)
    if (r.name == name) return &r;
  return nullptr;
}

// Picks an index with a chance proportional to its weight; count must be at least 1. With weights
// 1 and 3 the total is 4: t = 0.5 gives index 0, while t = 1 is not below the first sum and gives
// index 1. The last index is the answer should t not lie below the final sum.
template <class Weight>
std::size_t weighted_choice(std::size_t count, Weight weight_of_item, seeded_draws& draws) {
  double total = 0;
  for (std::size_t i = 0; i < count; ++i) total += weight_of_item(i);
  const double t = draws.uniform(0, total);
  double cumulative = 0;
  for (std::size_t i = 0; i < count; ++i) {
    cumulative += weight_of_item(i);
    if (t < cumulative) return i;
  }
  return count - 1;
}

// Weighing a room by its sum makes the two-step draw equal to one over all responses. With weights
// 1 and 1 in one room and 2 in another, the rooms are even, and each of the first two responses
// has 1/2 * 1/2 = 1/4.
double room_weight(const room& r) {
  double sum = 0;
  for (const room_response& response : r.responses) sum += response.weight;
  return sum;
}

const room_response& response_of(const room& r, seeded_draws& draws) {
  return r.responses[weighted_choice(
      r.responses.size(), [&](std::size_t i) { return r.responses[i].weight; }, draws)];
}

}  // namespace

std::variant<room_set, room_set_refusal> parse_room_set(std::string_view text) {
  room_set set;
  for (const listed_line& line : listed_lines(text))
    if (auto refusal = add_line(set, line)) return *refusal;
  if (set.rooms.empty()) return room_set_refusal{0, 0, "the list names no response"};
  return set;
}

std::variant<room_set, room_set_refusal> read_room_set(const std::string& path) {
  const list_text list = read_list_file(path);
  if (list.error != 0) return room_set_refusal{0, list.error, "cannot be read"};
  return parse_room_set(list.text);
}

std::string describe_refusal(const room_set_refusal& refusal, const std::string& path) {
  std::string where = path;
  if (refusal.line > 0) {
    where += ':';
    where += std::to_string(refusal.line);
  }
  std::string words = where + ": " + refusal.words;
  if (refusal.error != 0) {
    words += ": ";
    words += std::strerror(refusal.error);
  }
  return words;
}

// "@hall" gives "hall" and "@" alone gives an empty name, which stands for the whole set; a field
// without '@' gives nothing. The result is a view into the field.
std::optional<std::string_view> drawn_room(std::string_view response_field) {
  if (response_field.empty() || response_field.front() != '@') return std::nullopt;
  return response_field.substr(1);
}

std::optional<std::string> refused_room_field(const room_set* set, std::string_view field) {
  const std::optional<std::string_view> name = drawn_room(field);
  if (!name) return std::nullopt;
  if (set == nullptr)
    return "the response '" + std::string(field) +
           "' draws from a room set: give it with --rooms FILE";
  if (!name->empty() && find_room(*set, *name) == nullptr)
    return "the response '" + std::string(field) + "' names no room of the room set";
  return std::nullopt;
}

// A named room takes one weighted choice, an empty name two: first the room, then its response.
// The throws mark a broken precondition, not bad input, and keep weighted_choice from a count of
// 0.
const room_response& draw_response(const room_set& set, std::string_view room_name,
                                   seeded_draws& draws) {
  if (!room_name.empty()) {
    const room* named = find_room(set, room_name);
    if (named == nullptr || named->responses.empty())
      throw std::logic_error("draw_response: no room '" + std::string(room_name) + "' in the set");
    return response_of(*named, draws);
  }
  if (set.rooms.empty()) throw std::logic_error("draw_response: an empty room set");
  const std::size_t r = weighted_choice(
      set.rooms.size(), [&](std::size_t i) { return room_weight(set.rooms[i]); }, draws);
  return response_of(set.rooms[r], draws);
}

}  // namespace tivorna
