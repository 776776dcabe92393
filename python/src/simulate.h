// Simulated shoebox rooms: tivorna.simulate_room and tivorna.RoomSampler.
#ifndef TIVORNA_PYTHON_SIMULATE_H
#define TIVORNA_PYTHON_SIMULATE_H

#include <pybind11/pybind11.h>

namespace tivorna::python {

namespace py = pybind11;

// Adds simulate_room() and the class RoomSampler to the module.
void add_simulation(py::module_& m);

}  // namespace tivorna::python

#endif
