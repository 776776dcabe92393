// A response file read as the conversion reads responses, and measured: what the measure table,
// a room set's filters and the report's columns take.
#ifndef TIVORNA_ROOMS_RESPONSE_FILE_H
#define TIVORNA_ROOMS_RESPONSE_FILE_H

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "core/failure.h"
#include "io/sound.h"
#include "rooms/room_measures.h"

namespace tivorna {

// A response as the conversion takes it: an audio file through libsndfile (16-bit samples as
// 16-bit steps, wider ones as doubles in those steps), any other name raw 16-bit mono samples.
// A decoder's warning (a data chunk shorter than its header says) is added to warnings.
std::variant<sound, failure> read_response(const std::string& path, std::vector<notice>& warnings);

// What a response's channels measure, at the rate they were measured at.
struct measured_response {
  int rate = 0;
  std::size_t samples = 0;  // frames a channel
  std::vector<channel_measures> channels;
};

// Reads and measures one response: at its own rate, or at rate (> 0) for a raw one. A raw
// response with rate 0 is refused (failure_kind::rate_unknown), nothing read.
std::variant<measured_response, failure> measure_response_file(const std::string& path, int rate,
                                                               std::vector<notice>& warnings);

}  // namespace tivorna

#endif
