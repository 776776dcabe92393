// What a simulation refuses or fails at, as a value: the room prints nothing, and each front end
// says it in its own words (options on the command line, keyword arguments in Python) around
// the detail, which gives the figures concerned.
#ifndef TIVORNA_SIMULATION_SIMULATION_FAILURE_H
#define TIVORNA_SIMULATION_SIMULATION_FAILURE_H

#include <string>

namespace tivorna {

enum class simulation_fault {
  // Refused before anything is drawn or touched:
  rate_too_low,           // below lowest_simulation_rate: the delay filter would have no taps
  sound_speed_invalid,    // not a finite number > 0
  side_invalid,           // a side (or range of one) not finite and > 0, or its low above its high
  rt60_invalid,           // a T60 (or range) not finite and > 0, or its low above its high
  absorption_above_one,   // some T60 or absorption within the ranges needs α > 1
  reflection_outside,     // a β outside [0, 1] (an absorption below 0 is one)
  length_invalid,         // a length not finite and > 0, or under one sample
  length_too_long,        // a length above max_simulation_seconds
  max_order_invalid,      // below -1
  distance_invalid,       // a wall or minimum distance not finite and >= 0
  array_invalid,          // a shape's text, count or spacing; an offsets file's line
  position_outside,       // a position given outside the room (the smallest of the ranges)
  positions_coincide,     // a microphone given at the source's own place
  no_room_for_positions,  // the room less the wall distance on every side is empty
  // Failures of one room or one output:
  draws_exhausted,  // no positions met the distances within draw_tries
  out_of_memory,    // the images or the response could not be held
  output_failed,    // a pool's file could not be written (detail: the path and the reason)
};

struct simulation_failure {
  simulation_fault kind;
  std::string detail;  // the figures or the path concerned
};

// "<what>: <detail>" in words that name quantities, not options.
std::string describe(const simulation_failure& f);

}  // namespace tivorna

#endif
