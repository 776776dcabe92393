// The recipe's keyword options of the file functions (convert, batch), as the command line's.
#ifndef TIVORNA_PYTHON_RECIPE_H
#define TIVORNA_PYTHON_RECIPE_H

#include <pybind11/pybind11.h>

#include <cstdint>

#include "convert/file_request.h"
#include "convert/recipe.h"

namespace tivorna::python {

namespace py = pybind11;

// noise, early, report: a path or None. snr: None, a number of dB, or a pair (low, high) to
// draw from. noise_offset: seconds, or "random". Each as the command line's option of that
// name; ValueError for a value it refuses.
conversion_recipe recipe_from(const py::object& noise, const py::object& snr,
                              const py::object& noise_offset, std::uint64_t seed,
                              const py::object& early, bool resample, const py::object& report);

// ValueError for a noise without its ratio or a ratio without a noise, in the words of keyword
// arguments. An offset without a noise is let be, as it always was here.
void raise_recipe_problem(recipe_problem problem);

// The request every conversion of a call starts from, its paths empty.
file_request base_request(const conversion_settings& settings, int rate, conversion_recipe recipe);

}  // namespace tivorna::python

#endif
