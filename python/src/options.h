// The keyword options of the module's functions, checked and turned into the core's settings.
#ifndef TIVORNA_PYTHON_OPTIONS_H
#define TIVORNA_PYTHON_OPTIONS_H

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "core/reverberate.h"

namespace tivorna::python {

namespace py = pybind11;

// What an array function returns: the 16-bit samples, or the same divided by 32768.
enum class sample_type { int16, float32 };

struct array_options {
  conversion_settings settings;
  sample_type output = sample_type::int16;
  int rate = 0;        // the speech's rate, which the early window needs; 0: none given
  bool early = false;  // return the early target too
  // The rate the speech is brought to, as the command line's --output-rate; 0: its own.
  int output_rate = 0;
};

// The rate the conversion runs at: the output rate asked, else the speech's (0: none given).
inline int conversion_rate(const array_options& options) {
  return options.output_rate != 0 ? options.output_rate : options.rate;
}

// align and fast as given; level "peak" or "speech", threads from 1 to 1024, else ValueError.
conversion_settings settings_from(bool align, const std::string& level, bool fast = false,
                                  int threads = 1);

// Anything numpy.dtype() takes that names int16 or float32, else ValueError.
sample_type sample_type_from(const py::object& dtype);

// The rate of raw inputs, from 1 to 2^30 frames a second, or 0 for None; else ValueError.
int rate_from(std::optional<long long> rate);

// output_rate= as given: None (0), or a rate as for rate_from, which needs the speech's rate
// (speech_rate, 0 for none) to resample from; else ValueError.
int output_rate_from(std::optional<long long> output_rate, int speech_rate);

const char* level_name(level_rule level);
const char* sample_type_name(sample_type type);

}  // namespace tivorna::python

#endif
