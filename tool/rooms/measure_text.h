// The measures as text: the fields of the measure table and of the report's columns.
#ifndef TIVORNA_ROOMS_MEASURE_TEXT_H
#define TIVORNA_ROOMS_MEASURE_TEXT_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rooms/room_measures.h"

namespace tivorna {

// The shortest text that reads back as the same double (std::to_chars): "0.5", "1e-05", "inf";
// "" for an empty measure.
std::string shortest_text(std::optional<double> value);

// "T30", "T20" or "".
std::string_view fit_name(decay_fit fit);

// The table's header, tab-separated, without the end of line.
std::string measure_header();

// One channel's line of the table (channel counted from 1), tab-separated, without the end of
// line. The response's path is written as given.
std::string measure_row(std::string_view response, int channel, int rate, std::size_t samples,
                        const channel_measures& m);

// The report's columns t60_s, drr_db and c50_db: each channel's value, joined by ','.
enum class report_measure { t60_s, drr_db, c50_db };
std::string joined_channels(const std::vector<channel_measures>& channels, report_measure which);

}  // namespace tivorna

#endif
