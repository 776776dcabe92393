/*
 * Passes samples between torch tensors and NumPy arrays, sharing memory on the CPU.
 * array_of_tensor and tensor_like use torch without testing it for None, so they may be called
 * only when torch is imported, as a true is_tensor shows.
 */
#include "tensors.h"

namespace tivorna::python {

namespace {

// torch as the caller imported it, or None.
py::object imported_torch() {
  const py::dict modules = py::module_::import("sys").attr("modules");
  if (!modules.contains("torch")) return py::none();
  return modules["torch"];
}

}  // namespace

bool is_tensor(const py::handle& x) {
  const py::object torch = imported_torch();
  if (torch.is_none() || !py::hasattr(torch, "Tensor")) return false;
  return py::isinstance(x, torch.attr("Tensor"));
}

py::object array_of_tensor(const py::object& tensor) {
  const py::object torch = imported_torch();
  // numpy() refuses a tensor that requires gradients.
  py::object t = tensor.attr("detach")();
  if (py::str(t.attr("device").attr("type")).cast<std::string>() != "cpu") t = t.attr("cpu")();
  if (t.attr("dtype").equal(torch.attr("bfloat16"))) t = t.attr("float")();
  // numpy() also refuses a tensor whose conjugation is only marked; this carries it out.
  if (py::hasattr(t, "resolve_conj")) t = t.attr("resolve_conj")();
  return t.attr("numpy")();
}

py::object tensor_like(const py::array& out, const py::object& like) {
  const py::object torch = imported_torch();
  py::object t = torch.attr("from_numpy")(out);
  const py::object device = like.attr("device");
  if (py::str(device.attr("type")).cast<std::string>() != "cpu") t = t.attr("to")(device);
  return t;
}

}  // namespace tivorna::python
