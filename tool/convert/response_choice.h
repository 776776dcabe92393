// A conversion's response field resolved to the response it reads: a path as written, or a
// response drawn from a room set ("@", "@NAME"). Every front end resolves the field here, once,
// before anything is opened, so that the report, the memory estimate and the conversion all
// see the response drawn. Another kind of field is one more branch of chosen_response.
#ifndef TIVORNA_CONVERT_RESPONSE_CHOICE_H
#define TIVORNA_CONVERT_RESPONSE_CHOICE_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "convert/file_request.h"
#include "convert/recipe.h"
#include "core/noise.h"
#include "rooms/measure_cache.h"
#include "rooms/room_set.h"
#include "scenes/noise_list.h"

namespace tivorna {

// What the responses of one process are drawn from and measured by: loaded once, shared by
// every conversion (and thread) of a run.
struct response_sources {
  std::optional<room_set> rooms;            // --rooms, after --room-filter
  std::unique_ptr<measure_cache> measures;  // for --room-filter and --measures; null otherwise
  std::size_t responses_measured = 0;       // by the filters, when the set was loaded
  double filter_seconds = 0;                // the filters' time, measuring included
  std::optional<noise_list> noises;         // --noises
};

// The sources the recipe asks for, or null when it asks for none (no --rooms, --measures or
// --noises);
// rate is the rate of raw responses. The words of a refusal (a bad room list as "FILE:LINE:
// words", filters that leave no response), for the user to read after "tivorna: ".
std::variant<std::shared_ptr<response_sources>, std::string> load_response_sources(
    const conversion_recipe& recipe, int rate);

// The words for a response field the sources can't resolve (a draw with no room set, a room
// that is not in it), or nothing.
std::optional<std::string> refused_response_field(const response_sources* sources,
                                                  std::string_view field);

// The response a field resolves to, with the room it was drawn from (empty for a path as
// written) and the generator as the draw left it, for the draws that come after.
struct chosen_response {
  std::string path;
  std::string room;
  seeded_draws later;
};

// The draws of a conversion after today's: seeded_draws(seed, output) past the SNR's draw and,
// where the noise's offset is random, one draw for it, whether or not a noise takes them, so that
// every output made without a room set keeps its bytes. (The offset's own draw may reject a value
// and take another, with odds below 2^-32 for any noise this tool reads; the room draws still
// take the value after the first.)
seeded_draws draws_after_noise(const conversion_recipe& recipe, std::string_view output);

// The response the field names: a path as it is; "@" a room by its weight and then one of its
// responses, "@NAME" a response of that room, drawn from draws_after_noise(recipe, output). The
// field must not be refused (refused_response_field).
chosen_response chosen_response_of(std::string_view field, const response_sources* sources,
                                   const conversion_recipe& recipe, std::string_view output);

// The request with its response field resolved (the path drawn in request.response, its format
// by its name), loading request.sources first where the recipe asks for them and none are given;
// the words of a refusal otherwise (nothing may be converted: status 2).
std::variant<file_request, std::string> with_chosen_response(file_request request);

}  // namespace tivorna

#endif
