// One conversion of arrays, shared by reverberate() and Reverberator: checks with the
// interpreter's lock held, the copies and the convolution without it.
#ifndef TIVORNA_PYTHON_CONVERSION_H
#define TIVORNA_PYTHON_CONVERSION_H

#include <pybind11/numpy.h>

#include <optional>

#include "arrays.h"
#include "core/fast_response.h"
#include "core/plan_cache.h"
#include "io/sound.h"
#include "options.h"

namespace tivorna::python {

namespace py = pybind11;

// The response as the core takes it; ValueError for a value it refuses.
sound response_sound(const input_array& response);

// A noise to add, as the caller gave it: offset in samples, taken modulo its length.
struct array_noise {
  input_array noise;
  double snr_db = 0;
  long long offset = 0;
};

// noise=, snr=, noise_offset= as given: none without a noise; ValueError for a ratio without
// a noise or a noise without a ratio, a ratio that is not finite, or an offset that is no whole
// number of samples from -2**63 to 2**63 - 1 (an int, or a float of a whole number such as
// 0.1 * 16000); TypeError for an offset that is no number.
std::optional<array_noise> noise_from(const py::object& noise, std::optional<double> snr,
                                      const py::object& offset);

// early=True as given with rate= (needed for its window); ValueError without one.
void check_early(const array_options& options);

// The speech through the response, with the noise where one is given. The result is
// two-dimensional when either input is; with options.early, a tuple (output, early target).
// kept, where given, holds the response's fast convolvers, for options that ask for the fast
// arithmetic.
py::object reverberate_input(const input_array& speech, const sound& response,
                             bool response_two_dimensional, const array_options& options,
                             plan_cache* plans, const std::optional<array_noise>& noise = {},
                             const fast_response* kept = nullptr);

}  // namespace tivorna::python

#endif
