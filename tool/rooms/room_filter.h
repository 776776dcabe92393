// Responses of a room set kept by their measures: --room-filter MEASURE=LOW:HIGH.
#ifndef TIVORNA_ROOMS_ROOM_FILTER_H
#define TIVORNA_ROOMS_ROOM_FILTER_H

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rooms/measure_cache.h"
#include "rooms/measure_text.h"
#include "rooms/room_set.h"

namespace tivorna {

// A response takes part when every channel's measure lies in [low, high]; an empty measure (no
// fit, a silent channel) lies in no range.
struct room_filter {
  report_measure measure = report_measure::t60_s;
  double low = 0;
  double high = 0;
};

// "MEASURE=LOW:HIGH", MEASURE one of t60_s, drr_db, c50_db, LOW <= HIGH numbers ("inf" and
// "-inf" allowed, for an open end). The words for one that is not, otherwise.
std::variant<room_filter, std::string> parse_room_filter(std::string_view text);

bool passes(const std::vector<channel_measures>& channels, const room_filter& filter);

// The set with only the responses that pass every filter, the rooms left empty dropped; each
// response is measured through measures (once per cache, however often the set names it). A
// response that could not be measured stays (a conversion that draws it fails as its reading
// does). The words for a set the filters leave empty, otherwise.
std::variant<room_set, std::string> filtered_room_set(const room_set& set, measure_cache& measures,
                                                      const std::vector<room_filter>& filters);

}  // namespace tivorna

#endif
