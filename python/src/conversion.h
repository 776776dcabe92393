// One conversion of arrays, shared by reverberate() and Reverberator: checks with the
// interpreter's lock held, the copies and the convolution without it.
#ifndef TIVORNA_PYTHON_CONVERSION_H
#define TIVORNA_PYTHON_CONVERSION_H

#include <pybind11/numpy.h>

#include <cstdint>
#include <optional>
#include <string>

#include "arrays.h"
#include "convert/recipe.h"
#include "core/fast_response.h"
#include "core/plan_cache.h"
#include "io/sound.h"
#include "options.h"

namespace tivorna::python {

namespace py = pybind11;

// The response as the core takes it; ValueError for a value it refuses.
sound response_sound(const input_array& response);

// A noise to add, as the caller gave it: offset in samples at the conversion's rate, taken
// modulo its length, or drawn.
struct array_noise {
  input_array noise;
  snr_choice snr;  // a ratio (low == high), or a range to draw it from
  long long offset = 0;
  bool random_offset = false;
  int rate =
      0;  // the noise's rate, resampled to the conversion's where it differs; 0: the speech's
};

// What a call adds to the options: the draws' seed and key (the command line's output path),
// and whether the report's fields come back too.
struct array_call {
  std::uint64_t seed = 0;
  std::string key;
  bool info = false;
};

// noise=, snr=, noise_offset=, noise_rate= as given: none without a noise; ValueError for a
// ratio without a noise or a noise without a ratio, a ratio that is not finite (a number, or a
// pair (low, high) with low <= high), or an offset that is neither "random" nor a whole number
// of samples from -2**63 to 2**63 - 1 (an int, or a float of a whole number such as
// 0.1 * 16000); TypeError for an offset or a ratio that is no number.
std::optional<array_noise> noise_from(const py::object& noise, const py::object& snr,
                                      const py::object& offset,
                                      std::optional<long long> noise_rate = {});

// seed=, key=, info= as given; ValueError where the noise draws something (a ratio's range, a
// random offset) and no key says for what.
array_call call_from(std::uint64_t seed, const py::object& key, bool info,
                     const std::optional<array_noise>& noise);

// The response, at response_rate (0: the speech's), brought to the conversion's rate as the
// command line's --resample brings it; ValueError for a response_rate without rate=.
sound response_at_rate(sound response, std::optional<long long> response_rate,
                       const array_options& options);

// early=True as given with rate= (needed for its window); ValueError without one.
void check_early(const array_options& options);

// The speech through the response, with the noise where one is given. The result is
// two-dimensional when either input is; with options.early, a tuple (output, early target);
// with call.info, the tuple ends with a tivorna.ConversionInfo. A torch tensor speech gives
// tensors.
// kept, where given, holds the response's fast convolvers, for options that ask for the fast
// arithmetic.
py::object reverberate_input(const input_array& speech, const sound& response,
                             bool response_two_dimensional, const array_options& options,
                             plan_cache* plans, const std::optional<array_noise>& noise = {},
                             const fast_response* kept = nullptr, const array_call& call = {});

}  // namespace tivorna::python

#endif
