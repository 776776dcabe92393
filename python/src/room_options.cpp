/*
 * Adds the room set, its filters and the measures flag to a recipe. Filters are parsed one at a
 * time and appended; the checks on combinations run last, against the filled recipe, so its report
 * must have been set before with_room_options is called.
 */
#include "room_options.h"

#include <string>
#include <variant>

#include "paths.h"
#include "rooms/room_filter.h"

namespace tivorna::python {

namespace {

void add_filter(conversion_recipe& recipe, const py::handle& text) {
  if (!py::isinstance<py::str>(text))
    throw py::value_error("room_filter must be a 'MEASURE=LOW:HIGH' string or a list of them");
  std::variant<room_filter, std::string> filter = parse_room_filter(text.cast<std::string>());
  if (auto* words = std::get_if<std::string>(&filter)) throw py::value_error(*words);
  recipe.room_filters.push_back(std::get<room_filter>(filter));
}

}  // namespace

conversion_recipe with_room_options(conversion_recipe recipe, const py::object& rooms,
                                    const py::object& room_filter, bool measures) {
  if (!rooms.is_none()) recipe.rooms = path_bytes(rooms);
  // A str is itself iterable, so it is tested first; the loop below would take it letter by
  // letter.
  if (py::isinstance<py::str>(room_filter)) {
    add_filter(recipe, room_filter);
  } else if (!room_filter.is_none()) {
    for (const py::handle text : room_filter) add_filter(recipe, text);
  }
  recipe.measures = measures;
  if (measures && recipe.report.empty())
    throw py::value_error("measures= adds the report's columns: give report= too");
  if (!recipe.room_filters.empty() && recipe.rooms.empty())
    throw py::value_error("room_filter= keeps responses of a room set: give rooms= too");
  return recipe;
}

}  // namespace tivorna::python
