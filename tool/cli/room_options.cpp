/*
 * Decides whether the room options can stand with the rest of the command line, and words a
 * refusal in terms of the options typed. room_options_refusal goes from which options may be
 * combined to whether the room is complete, and stops at the first objection. What passes goes to
 * ranges_refusal, where check_ranges judges the numbers and option_of names the option behind the
 * fault it found.
 */
#include "cli/room_options.h"

#include "convert/limits.h"
#include "convert/simulated_response.h"

namespace tivorna {

namespace {

const char* option_of(simulation_fault kind, wall_rule walls) {
  switch (kind) {
    case simulation_fault::rate_too_low:
      return "--rate";
    case simulation_fault::sound_speed_invalid:
      return "--sound-speed";
    case simulation_fault::side_invalid:
      return "--room-x, --room-y, --room-z";
    case simulation_fault::rt60_invalid:
      return "--rt60";
    // Walls can be given in three ways that share these faults, so the rule in force picks the
    // name: under wall_rule::absorption the user reads --absorption.
    case simulation_fault::absorption_above_one:
    case simulation_fault::reflection_outside:
      return walls == wall_rule::rt60         ? "--rt60"
             : walls == wall_rule::absorption ? "--absorption"
                                              : "--reflection";
    case simulation_fault::length_invalid:
    case simulation_fault::length_too_long:
      return "--sim-length";
    case simulation_fault::max_order_invalid:
      return "--max-order";
    case simulation_fault::distance_invalid:
      return "--wall-distance, --min-distance";
    case simulation_fault::no_room_for_positions:
      return "--wall-distance";
    case simulation_fault::array_invalid:
      return "--array";
    case simulation_fault::position_outside:
    case simulation_fault::positions_coincide:
      return "--source, --mic, --array";
    default:
      return "the room";
  }
}

}  // namespace

std::optional<std::string> ranges_refusal(const room_ranges& ranges, int rate) {
  // Worked on as a copy, since the caller's ranges are const and the rate has to be replaced
  // before the check.
  room_ranges checked = ranges;
  // Where the rate comes from the speech, every rate the tool takes passes here, and the
  // conversion checks the ranges again at the speech's.
  checked.rate = rate != 0 ? rate : max_rate;
  const auto refused = check_ranges(checked);
  if (!refused) return std::nullopt;
  return std::string(option_of(refused->kind, ranges.walls)) + ": " + describe(*refused);
}

std::optional<std::string> room_options_refusal(const command& c, bool batch) {
  const bool pool = c.pool_count != 0;
  // The size is tested before paths[1] is read, so a short command line can't index past the end.
  const bool simulated_here = !batch && c.paths.size() >= 3 && is_simulated_response(c.paths[1]);
  const std::optional<room_ranges>& room = c.request.recipe.simulated_room;
  if (pool && batch) return "--simulate writes a pool and takes no --batch";
  if (!pool && !c.pool_directory.empty()) return "--out goes with --simulate N";
  if (pool && c.pool_directory.empty()) return "--simulate needs --out DIR";
  if (pool && !c.paths.empty()) return "--simulate takes no paths";
  if (pool && c.request.rate == 0) return "--simulate needs --rate HZ";
  if (pool && (!c.request.recipe.noise.empty() || !c.request.recipe.early.empty() ||
               !c.request.recipe.report.empty()))
    return "--simulate writes rooms only: --noise, --early and --report go with conversions";
  // A missing room is an objection only for --simulate or a sim: response; a plain conversion
  // leaves here with none.
  if (!room) {
    if (pool || simulated_here)
      return std::string(pool ? "--simulate" : "the response 'sim:'") +
             " needs the room: --room-x, --room-y, --room-z and one of --rt60, --absorption, "
             "--reflection";
    return std::nullopt;
  }
  if (!pool && !batch && !simulated_here)
    return "the room options go with a response of sim: or --simulate N";
  const auto& given = c.rooms_given;
  const char* axes[] = {"--room-x", "--room-y", "--room-z"};
  // Sides are checked in x, y, z order and the first one missing is named: with --room-x alone,
  // the message asks for --room-y.
  for (int a = 0; a < 3; ++a)
    if (!given.sides[a])
      return std::string("a simulated room needs ") + axes[a] + " M (or LOW:HIGH)";
  // Anything but 1 is refused, no wall option as well as two.
  if (given.walls != 1)
    return "a simulated room needs exactly one of --rt60, --absorption and --reflection";
  return ranges_refusal(*room, c.request.rate);
}

}  // namespace tivorna
