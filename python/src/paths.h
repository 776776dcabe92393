// Paths given to the module's file functions.
#ifndef TIVORNA_PYTHON_PATHS_H
#define TIVORNA_PYTHON_PATHS_H

#include <pybind11/pybind11.h>

#include <string>

namespace tivorna::python {

namespace py = pybind11;

// A path's bytes as the system takes them (os.fsencode) from str, bytes or os.PathLike, so that
// any name the system allows goes through. A NUL byte in it raises ValueError.
std::string path_bytes(const py::object& path);

}  // namespace tivorna::python

#endif
