// Torch tensors in and out of the array calls, without importing torch: a tensor can only come
// from a caller that has imported it already, so sys.modules says whether one may be at hand.
#ifndef TIVORNA_PYTHON_TENSORS_H
#define TIVORNA_PYTHON_TENSORS_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace tivorna::python {

namespace py = pybind11;

// Whether x is a torch.Tensor, torch being imported already (never imported here).
bool is_tensor(const py::handle& x);

// The tensor's samples as an array: a view of a CPU tensor's own memory (any strides, no copy;
// detached from autograd), a copy on the CPU of one held elsewhere, bfloat16 widened to float32
// (exactly), which NumPy does not hold.
py::object array_of_tensor(const py::object& tensor);

// out as a tensor on like's device: on the CPU a tensor over out's own memory, no copy.
py::object tensor_like(const py::array& out, const py::object& like);

}  // namespace tivorna::python

#endif
