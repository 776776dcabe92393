/*
 * Turns a failure value into one line of English: the kind selects a fixed phrase, and the detail,
 * if there is one, follows it after a colon.
 */
#include "simulation/simulation_failure.h"

namespace tivorna {

namespace {

// Returns string literals, which live as long as the program, so the caller frees nothing.
const char* what(simulation_fault kind) {
  // With no default label, a compiler that checks enum switches can point out a new kind that has
  // no phrase.
  switch (kind) {
    case simulation_fault::rate_too_low:
      return "the rate is too low for the delay filter";
    case simulation_fault::sound_speed_invalid:
      return "the speed of sound must be a finite number above 0";
    case simulation_fault::side_invalid:
      return "a room's side must be a finite number of metres above 0";
    case simulation_fault::rt60_invalid:
      return "a T60 must be a finite number of seconds above 0";
    case simulation_fault::absorption_above_one:
      return "no wall can absorb more than everything (absorption above 1)";
    case simulation_fault::reflection_outside:
      return "a reflection factor must lie in [0, 1]";
    case simulation_fault::length_invalid:
      return "the length must be a finite number of seconds, at least one sample";
    // The 10 is plain text, so it has to be kept in step with max_simulation_seconds by hand.
    case simulation_fault::length_too_long:
      return "the length may be at most 10 s";
    case simulation_fault::max_order_invalid:
      return "the largest reflection order must be 0 or more";
    case simulation_fault::distance_invalid:
      return "a distance must be a finite number of metres, 0 or more";
    case simulation_fault::array_invalid:
      return "not an array of microphones";
    case simulation_fault::position_outside:
      return "a position lies outside the room";
    case simulation_fault::positions_coincide:
      return "a microphone lies at the source";
    case simulation_fault::no_room_for_positions:
      return "the wall distance leaves no room for positions";
    case simulation_fault::draws_exhausted:
      return "no positions met the distances asked";
    case simulation_fault::out_of_memory:
      return "the simulation's memory could not be had";
    case simulation_fault::output_failed:
      return "a simulated room could not be written";
  }
  // Reached only by a value that matches no case, such as one cast from an integer.
  return "the simulation failed";
}

}  // namespace

std::string describe(const simulation_failure& f) {
  std::string words = what(f.kind);
  // An empty detail adds no trailing colon; a detail of "12 s" for length_too_long gives "the
  // length may be at most 10 s: 12 s".
  if (!f.detail.empty()) words += ": " + f.detail;
  return words;
}

}  // namespace tivorna
