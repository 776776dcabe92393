// Responses of a room set kept by their measures: --room-filter MEASURE=LOW:HIGH.
#ifndef TIVORNA_ROOMS_ROOM_FILTER_H
#define TIVORNA_ROOMS_ROOM_FILTER_H

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/failure.h"
#include "core/file_request.h"
#include "rooms/measure_table.h"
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

// Every distinct response of a set, read and measured once: at its own rate, a raw one at rate.
struct measured_room_set {
  std::map<std::string, std::variant<measured_response, failure>> responses;
  std::vector<notice> warnings;
};
measured_room_set measure_room_set(const room_set& set, int rate);

// The set with only the responses that pass every filter, the rooms left empty dropped. A
// response that could not be measured stays (a conversion that draws it fails as its reading
// does). The words for a set the filters leave empty, otherwise.
std::variant<room_set, std::string> filtered_room_set(const room_set& set,
                                                      const measured_room_set& measured,
                                                      const std::vector<room_filter>& filters);

}  // namespace tivorna

#endif
