// tivorna.measure: a response's acoustic measures, per channel, as NumPy arrays.
#ifndef TIVORNA_PYTHON_MEASURE_H
#define TIVORNA_PYTHON_MEASURE_H

#include <pybind11/pybind11.h>

namespace tivorna::python {

namespace py = pybind11;

// Adds measure() and its result type, Measures, to the module.
void add_measure(py::module_& m);

}  // namespace tivorna::python

#endif
