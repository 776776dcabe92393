// The three-path conversion of files, as the command line makes it.
#ifndef TIVORNA_PYTHON_CONVERT_H
#define TIVORNA_PYTHON_CONVERT_H

#include <pybind11/pybind11.h>

#include "batch/batch_request.h"
#include "core/reverberate.h"

namespace tivorna::python {

namespace py = pybind11;

// Paths are str, bytes or os.PathLike; rate is the rate of raw inputs (0: none given). The
// recipe's noise needs its SNR, as on the command line; its report is written after the
// conversion, atomically.
void convert_paths(const py::object& speech, const py::object& response, const py::object& output,
                   const conversion_settings& settings, int rate, const recipe_options& recipe);

}  // namespace tivorna::python

#endif
