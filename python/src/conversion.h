// One conversion of arrays, shared by reverberate() and Reverberator: checks with the
// interpreter's lock held, the copies and the convolution without it.
#ifndef TIVORNA_PYTHON_CONVERSION_H
#define TIVORNA_PYTHON_CONVERSION_H

#include <pybind11/numpy.h>

#include "arrays.h"
#include "core/plan_cache.h"
#include "io/sound.h"
#include "options.h"

namespace tivorna::python {

namespace py = pybind11;

// The response as the core takes it; ValueError for a value it refuses.
sound response_sound(const input_array& response);

// The speech through the response. The result is two-dimensional when either input is.
py::array reverberate_input(const input_array& speech, const sound& response,
                            bool response_two_dimensional, const array_options& options,
                            plan_cache* plans);

}  // namespace tivorna::python

#endif
