// The keyword options of noise scenes and sample formats (noises, noise_count, foreground_snr,
// snr_of, foreground_max, noise_report, sample_format), as the command line's options of those
// names.
#ifndef TIVORNA_PYTHON_SCENE_OPTIONS_H
#define TIVORNA_PYTHON_SCENE_OPTIONS_H

#include <pybind11/pybind11.h>

#include "convert/recipe.h"

namespace tivorna::python {

namespace py = pybind11;

// noises, noise_report: a path or None; noise_count: an int or a pair (low, high), 0 to 64;
// foreground_snr: None, a number of dB or a pair; snr_of: "each" or "total"; foreground_max:
// seconds > 0; sample_format: "s16", "s24" or "f32". ValueError for a value refused, for noises
// without snr and for noises with noise.
conversion_recipe with_scene_options(conversion_recipe recipe, const py::object& noises,
                                     const py::object& noise_count,
                                     const py::object& foreground_snr, const std::string& snr_of,
                                     double foreground_max, const py::object& noise_report,
                                     const std::string& sample_format);

// The parts written apart (reverberant=, noise_out=): a path each, or None for none.
void with_parts(conversion_recipe& recipe, const py::object& reverberant,
                const py::object& noise_out);

}  // namespace tivorna::python

#endif
