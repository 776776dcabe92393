#include "paths.h"

namespace tivorna::python {

std::string path_bytes(const py::object& path) {
  std::string bytes = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
  // The system would take the path only up to the NUL: another file. Python's open() refuses
  // it alike.
  if (bytes.find('\0') != std::string::npos)
    throw py::value_error("the path " + py::repr(path).cast<std::string>() +
                          " holds a NUL byte, which no file name may");
  return bytes;
}

}  // namespace tivorna::python
