/*
 * Turns channel measures into text, as whole tab-separated rows or as one comma-joined field; both
 * take their numbers through shortest_text, so a value reads the same in either.
 */
#include "rooms/measure_text.h"

#include <charconv>

namespace tivorna {

std::string shortest_text(std::optional<double> value) {
  if (!value) return {};
  // 32 characters always suffice: the longest shortest form of a double takes 24, as in
  // "-2.2250738585072014e-308". So the error code needs no test.
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, *value);
  return std::string(text, written.ptr);
}

std::string_view fit_name(decay_fit fit) {
  switch (fit) {
    case decay_fit::t30:
      return "T30";
    case decay_fit::t20:
      return "T20";
    case decay_fit::none:
      break;
  }
  return "";
}

std::string measure_header() {
  return "response\tchannel\trate\tsamples\tdirect_path\tdecay_range_db\tt60_s\tt60_fit\tedt_s\t"
         "drr_db\tc50_db\td50\tc80_db";
}

std::string measure_row(std::string_view response, int channel, int rate, std::size_t samples,
                        const channel_measures& m) {
  std::string row(response);
  // These twelve fields after the response must keep the order of measure_header's columns.
  for (const std::string& field :
       {std::to_string(channel), std::to_string(rate), std::to_string(samples),
        std::to_string(m.direct_path), shortest_text(m.decay_range_db), shortest_text(m.t60_s),
        std::string(fit_name(m.fit)), shortest_text(m.edt_s), shortest_text(m.drr_db),
        shortest_text(m.c50_db), shortest_text(m.d50), shortest_text(m.c80_db)}) {
    row += '\t';
    row += field;
  }
  return row;
}

std::string joined_channels(const std::vector<channel_measures>& channels, report_measure which) {
  std::string joined;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    // The comma hangs on the index, not on the text so far, so an empty value keeps its place:
    // 0.5, none, 0.7 gives "0.5,,0.7".
    if (c > 0) joined += ',';
    const channel_measures& m = channels[c];
    joined += shortest_text(which == report_measure::t60_s    ? m.t60_s
                            : which == report_measure::drr_db ? m.drr_db
                                                              : m.c50_db);
  }
  return joined;
}

}  // namespace tivorna
