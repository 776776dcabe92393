/*
 * Parses room filters and applies them to a room set. parse_room_filter turns the text into a
 * measure and a closed range; filtered_room_set then gets each response's measures from the cache
 * and copies over those that kept lets through. The given set is not changed, and rooms and
 * responses keep their order and weights.
 */
#include "rooms/room_filter.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

namespace tivorna {

namespace {

// The whole text must be one number: "0.5s", " 0.5", "+0.5" and "" are refused. from_chars also
// reads "nan", which is turned away here because no range can be built on it.
std::optional<double> number_of(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || std::isnan(value)) return std::nullopt;
  return value;
}

std::optional<report_measure> measure_named(std::string_view name) {
  if (name == "t60_s") return report_measure::t60_s;
  if (name == "drr_db") return report_measure::drr_db;
  if (name == "c50_db") return report_measure::c50_db;
  return std::nullopt;
}

std::optional<double> value_of(const channel_measures& m, report_measure measure) {
  switch (measure) {
    case report_measure::t60_s:
      return m.t60_s;
    case report_measure::drr_db:
      return m.drr_db;
    case report_measure::c50_db:
      return m.c50_db;
  }
  return std::nullopt;
}

// Filters combine as "and". A failed measurement counts as kept, so the reading error comes up
// when the response is used instead of vanishing with it.
bool kept(const std::variant<measured_response, failure>& measured,
          const std::vector<room_filter>& filters) {
  const auto* m = std::get_if<measured_response>(&measured);
  if (m == nullptr) return true;
  for (const room_filter& filter : filters)
    if (!passes(m->channels, filter)) return false;
  return true;
}

}  // namespace

std::variant<room_filter, std::string> parse_room_filter(std::string_view text) {
  std::string quoted = "'";
  quoted.append(text);
  quoted += '\'';
  const std::size_t equals = text.find('=');
  // The colon is sought after the equals sign. In "t60_s=0.2:0.6" they stand at 5 and 9, which
  // gives "0.2" and "0.6"; a second colon would land in HIGH and be refused there.
  const std::size_t colon = text.find(':', equals == std::string_view::npos ? 0 : equals);
  if (equals == std::string_view::npos || colon == std::string_view::npos)
    return "the room filter " + quoted + " is not MEASURE=LOW:HIGH";
  const std::optional<report_measure> measure = measure_named(text.substr(0, equals));
  if (!measure) return "the room filter " + quoted + " names no measure: t60_s, drr_db or c50_db";
  const std::optional<double> low = number_of(text.substr(equals + 1, colon - equals - 1));
  const std::optional<double> high = number_of(text.substr(colon + 1));
  if (!low || !high || !(*low <= *high))
    return "the room filter " + quoted + " needs numbers LOW <= HIGH";
  return room_filter{*measure, *low, *high};
}

bool passes(const std::vector<channel_measures>& channels, const room_filter& filter) {
  for (const channel_measures& m : channels) {
    const std::optional<double> v = value_of(m, filter.measure);
    // Both ends belong to the range, so an infinite ratio passes a filter such as "c50_db=0:inf".
    if (!v || !(filter.low <= *v && *v <= filter.high)) return false;
  }
  // Without this a response with no channels would pass every filter.
  return !channels.empty();
}

std::variant<room_set, std::string> filtered_room_set(const room_set& set, measure_cache& measures,
                                                      const std::vector<room_filter>& filters) {
  room_set left;
  for (const room& r : set.rooms) {
    room kept_room{r.name, {}};
    for (const room_response& response : r.responses)
      if (kept(measures.measures_of(response.path), filters))
        kept_room.responses.push_back(response);
    if (!kept_room.responses.empty()) left.rooms.push_back(std::move(kept_room));
  }
  if (left.rooms.empty()) return std::string("the room filters leave no response of the room set");
  return left;
}

}  // namespace tivorna
