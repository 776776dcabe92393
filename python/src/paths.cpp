#include "paths.h"

namespace tivorna::python {

std::string path_bytes(const py::object& path) {
  return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

}  // namespace tivorna::python
