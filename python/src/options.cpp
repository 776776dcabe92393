/*
 * Checks the keyword values a Python caller gives and turns them into the core's types, raising
 * ValueError with the refused value quoted where it is out of range or unknown. Rates share one
 * convention: None becomes 0, which a caller can't pass as a number, so 0 downstream means none
 * given. The speech's rate has to be converted first, since the output rate is checked against it.
 */
#include "options.h"

#include <pybind11/numpy.h>

#include "convert/limits.h"

namespace tivorna::python {

conversion_settings settings_from(bool align, const std::string& level, bool fast, int threads) {
  conversion_settings settings;
  settings.align = align;
  settings.fast = fast;
  if (level == "peak") {
    settings.level = level_rule::peak;
  } else if (level == "speech") {
    settings.level = level_rule::speech;
  } else {
    throw py::value_error("level must be 'peak' or 'speech', not '" + level + "'");
  }
  if (threads < 1 || threads > max_threads)
    throw py::value_error("threads must be from 1 to " + std::to_string(max_threads) + ", not " +
                          std::to_string(threads));
  settings.threads = threads;
  return settings;
}

sample_type sample_type_from(const py::object& dtype) {
  // Built only when a refusal is thrown, so repr() isn't run on accepted dtypes.
  const auto refused = [&] {
    return py::value_error("dtype must be 'int16' or 'float32', not " +
                           py::repr(dtype).cast<std::string>());
  };
  py::dtype type;
  try {
    // numpy raises its own error for what it can't read as a dtype; catching it gives the caller
    // the same ValueError as for an unsupported one.
    type = py::dtype::from_args(dtype);
  } catch (const py::error_already_set&) {
    throw refused();
  }
  // Equality of dtypes, not of spellings: 'f4' and numpy.float32 both match float, while None,
  // numpy's float64 default, is refused.
  if (type.equal(py::dtype::of<std::int16_t>())) return sample_type::int16;
  if (type.equal(py::dtype::of<float>())) return sample_type::float32;
  throw refused();
}

int rate_from(std::optional<long long> rate) {
  if (!rate) return 0;
  // Compared while still a long long: 4294983296 narrowed to a 32-bit int first would pass as
  // 16000.
  if (*rate < 1 || *rate > max_rate)
    throw py::value_error("rate must be a whole number of frames a second from 1 to " +
                          std::to_string(max_rate) + ", not " + std::to_string(*rate));
  return static_cast<int>(*rate);
}

int output_rate_from(std::optional<long long> output_rate, int speech_rate) {
  if (!output_rate) return 0;
  if (*output_rate < 1 || *output_rate > max_rate)
    throw py::value_error("output_rate must be a whole number of frames a second from 1 to " +
                          std::to_string(max_rate) + ", not " + std::to_string(*output_rate));
  // Reached only with an output rate in range, so None passes even when the speech has no rate.
  if (speech_rate == 0)
    throw py::value_error("output_rate= needs the speech's rate: give rate= in frames a second");
  return static_cast<int>(*output_rate);
}

const char* level_name(level_rule level) { return level == level_rule::speech ? "speech" : "peak"; }

const char* sample_type_name(sample_type type) {
  return type == sample_type::float32 ? "float32" : "int16";
}

}  // namespace tivorna::python
