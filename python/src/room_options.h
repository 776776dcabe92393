// The keyword options of room sets and measures (rooms, room_filter, measures), as the command
// line's --rooms, --room-filter and --measures.
#ifndef TIVORNA_PYTHON_ROOM_OPTIONS_H
#define TIVORNA_PYTHON_ROOM_OPTIONS_H

#include <pybind11/pybind11.h>

#include "convert/recipe.h"

namespace tivorna::python {

namespace py = pybind11;

// rooms: a path or None; room_filter: None, a "MEASURE=LOW:HIGH" or a sequence of them;
// measures: the report's measure columns (needs report=). ValueError for a value refused.
conversion_recipe with_room_options(conversion_recipe recipe, const py::object& rooms,
                                    const py::object& room_filter, bool measures);

}  // namespace tivorna::python

#endif
