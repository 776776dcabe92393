/*
 * Turns a conversion's response field into the file it reads, and loads the noise list, room set
 * and measure cache the recipe asks for. with_chosen_response runs the steps in order: load the
 * sources unless the request brings its own, refuse what can't be resolved, then draw. The
 * generator is rebuilt from the recipe's seed and the output's name on each call, so a later call
 * with the same arguments draws the same response again. Refusals come back as strings in the
 * variants.
 */
#include "convert/response_choice.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "convert/scene_conversion.h"

namespace tivorna {

namespace {

std::variant<noise_list, std::string> read_noises(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "cannot read the noise list '" + path + "': " + std::strerror(errno);
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return "cannot read the noise list '" + path + "': " + std::strerror(errno);
  std::variant<noise_list, noise_list_refusal> parsed = parse_noise_list(text.str(), path);
  if (auto* refusal = std::get_if<noise_list_refusal>(&parsed))
    return refusal->where + ": " + refusal->reason;
  return std::move(std::get<noise_list>(parsed));
}

}  // namespace

std::variant<std::shared_ptr<response_sources>, std::string> load_response_sources(
    const conversion_recipe& recipe, int rate) {
  // A null pointer is a success here, not a refusal. Room filters without a room set load nothing.
  if (recipe.rooms.empty() && !recipe.measures && recipe.noises.empty())
    return std::shared_ptr<response_sources>();
  auto sources = std::make_shared<response_sources>();
  if (!recipe.noises.empty()) {
    std::variant<noise_list, std::string> noises = read_noises(recipe.noises);
    if (auto* words = std::get_if<std::string>(&noises)) return std::move(*words);
    sources->noises = std::move(std::get<noise_list>(noises));
  }
  // The filters below dereference this cache, so it must exist whenever there are filters, even
  // where the recipe asks for no measures.
  if (recipe.measures || !recipe.room_filters.empty())
    sources->measures = std::make_unique<measure_cache>(rate);
  if (recipe.rooms.empty()) return sources;
  std::variant<room_set, room_set_refusal> read = read_room_set(recipe.rooms);
  if (auto* refusal = std::get_if<room_set_refusal>(&read))
    return describe_refusal(*refusal, recipe.rooms);
  room_set set = std::move(std::get<room_set>(read));
  if (!recipe.room_filters.empty()) {
    const auto start = std::chrono::steady_clock::now();
    std::variant<room_set, std::string> kept =
        filtered_room_set(set, *sources->measures, recipe.room_filters);
    sources->filter_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Counted now, so that measuring done later through the shared cache does not change the
    // figure for the filters.
    sources->responses_measured = sources->measures->size();
    if (auto* words = std::get_if<std::string>(&kept))
      return "the room set '" + recipe.rooms + "': " + *words;
    set = std::move(std::get<room_set>(kept));
  }
  sources->rooms = std::move(set);
  return sources;
}

std::optional<std::string> refused_response_field(const response_sources* sources,
                                                  std::string_view field) {
  const room_set* rooms = sources != nullptr && sources->rooms ? &*sources->rooms : nullptr;
  return refused_room_field(rooms, field);
}

seeded_draws draws_after_noise(const conversion_recipe& recipe, std::string_view output) {
  seeded_draws draws(recipe.seed, output);
  draws.next();  // the SNR's
  // With a fixed offset the room draws start at the generator's second value, with a random one at
  // its third.
  if (recipe.noise_offset.random) draws.next();
  return draws;
}

chosen_response chosen_response_of(std::string_view field, const response_sources* sources,
                                   const conversion_recipe& recipe, std::string_view output) {
  seeded_draws draws = draws_after_noise(recipe, output);
  const std::optional<std::string_view> room_name = drawn_room(field);
  // A path as written takes no draw of its own and never touches sources, which may be null here.
  if (!room_name) return {std::string(field), {}, draws};
  const room_set& set = *sources->rooms;
  const room_response& drawn = draw_response(set, *room_name, draws);
  // "@" names no room: the room drawn is the one holding the response drawn.
  std::string room(*room_name);
  // The match is by address, which tells apart two entries with equal paths. It needs drawn to
  // refer into this same set, not to a copy.
  if (room.empty())
    for (const tivorna::room& r : set.rooms)
      for (const room_response& candidate : r.responses)
        if (&candidate == &drawn) room = r.name;
  return {drawn.path, std::move(room), draws};
}

std::variant<file_request, std::string> with_chosen_response(file_request request) {
  if (request.sources == nullptr) {
    auto loaded = load_response_sources(request.recipe, request.rate);
    if (auto* words = std::get_if<std::string>(&loaded)) return std::move(*words);
    request.sources = std::move(std::get<std::shared_ptr<response_sources>>(loaded));
  }
  // This check must come before chosen_response_of, which dereferences the room set for a drawn
  // field.
  if (auto words = refused_response_field(request.sources.get(), request.response))
    return std::move(*words);
  // The field is kept because with_paths replaces response with the path drawn. refused_scene
  // reads it just below, and the scene repeats the draw from it.
  if (drawn_room(request.response)) request.response_field = request.response;
  if (auto words = refused_scene(request)) return std::move(*words);
  if (auto words = refused_format(request)) return std::move(*words);
  chosen_response chosen =
      chosen_response_of(request.response, request.sources.get(), request.recipe, request.output);
  // Both strings are moved out first because the request itself is moved in the same call, and the
  // order in which arguments are evaluated is unspecified.
  std::string speech = std::move(request.speech);
  std::string output = std::move(request.output);
  return with_paths(std::move(request), std::move(speech), std::move(chosen.path),
                    std::move(output));
}

}  // namespace tivorna
