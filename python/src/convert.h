// The three-path conversion of files, as the command line makes it.
#ifndef TIVORNA_PYTHON_CONVERT_H
#define TIVORNA_PYTHON_CONVERT_H

#include <pybind11/pybind11.h>

#include "core/reverberate.h"

namespace tivorna::python {

namespace py = pybind11;

// Paths are str, bytes or os.PathLike; rate is the rate of raw inputs (0: none given).
void convert_paths(const py::object& speech, const py::object& response, const py::object& output,
                   const conversion_settings& settings, int rate);

}  // namespace tivorna::python

#endif
