/*
 * Adds three columns to a pool's list by giving its request a header text and a function that
 * measures one response and returns its fields.
 */
#include "convert/pool_measures.h"

#include <vector>

#include "rooms/measure_text.h"
#include "rooms/room_measures.h"

namespace tivorna {

namespace {

std::string measured_columns(const shoebox_response& response) {
  sound s;
  s.channels = response.channels;
  s.rate = response.rate;
  std::vector<double> samples(response.samples.size());
  // A sample of 0.5 becomes 16384 here.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = response.samples[i] * 32768.0;
  s.samples = std::move(samples);
  const std::vector<channel_measures> channels = measure_sound(s, response.rate);
  return joined_channels(channels, report_measure::t60_s) + '\t' +
         joined_channels(channels, report_measure::drr_db) + '\t' +
         joined_channels(channels, report_measure::c50_db);
}

}  // namespace

pool_request with_pool_measures(pool_request request) {
  // The names and the fields of measured_columns must keep one order, and neither starts with a
  // tab.
  request.further_header = "t60_s\tdrr_db\tc50_db";
  request.further_columns = measured_columns;
  return request;
}

}  // namespace tivorna
