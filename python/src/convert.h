// The three-path conversion of files, as the command line makes it.
#ifndef TIVORNA_PYTHON_CONVERT_H
#define TIVORNA_PYTHON_CONVERT_H

#include <pybind11/pybind11.h>

#include "convert/file_request.h"

namespace tivorna::python {

namespace py = pybind11;

// Paths are str, bytes or os.PathLike; base holds the settings, the rate of raw inputs and the
// recipe. The recipe's noise needs its SNR, as on the command line; its report is written after the
// conversion, atomically.
void convert_paths(const py::object& speech, const py::object& response, const py::object& output,
                   const file_request& base);

}  // namespace tivorna::python

#endif
