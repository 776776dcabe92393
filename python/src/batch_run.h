// A list of conversions, as the command line's --batch runs it.
#ifndef TIVORNA_PYTHON_BATCH_RUN_H
#define TIVORNA_PYTHON_BATCH_RUN_H

#include <pybind11/pybind11.h>

#include <optional>

#include "batch/batch_request.h"

namespace tivorna::python {

namespace py = pybind11;

struct batch_request {
  py::object list_path;  // str, bytes or os.PathLike; "-" is standard input
  std::optional<int> jobs;
  bool skip_existing = false;
  file_request base;  // the settings, the rate of raw inputs and the recipe of every line
};

// Runs the batch with the interpreter's lock released; returns summary_type(converted, skipped,
// failed). An interrupt (KeyboardInterrupt) lets the lines in hand finish, starts no other and
// is raised once they have.
py::object convert_batch(const batch_request& request, const py::object& summary_type);

}  // namespace tivorna::python

#endif
