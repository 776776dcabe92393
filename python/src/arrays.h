// NumPy arrays in and out of the core: shapes and dtypes are checked with the interpreter's lock
// held; the samples are copied into the core's sounds, and the results out of them, without it.
#ifndef TIVORNA_PYTHON_ARRAYS_H
#define TIVORNA_PYTHON_ARRAYS_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "io/sound.h"
#include "options.h"

namespace tivorna::python {

namespace py = pybind11;

enum class element { int16, float32, float64 };

// Where an input's samples lie: sample (c, f) is at data + c * channel_stride + f * frame_stride
// bytes, possibly unaligned.
struct sample_view {
  const char* data = nullptr;
  element type = element::int16;
  std::size_t channels = 1;
  std::size_t frames = 0;
  std::ptrdiff_t channel_stride = 0;
  std::ptrdiff_t frame_stride = 0;
  bool two_dimensional = false;  // (channels, samples), else (samples,)
};

// An input as taken. array keeps the samples alive while view is read: the caller's own array,
// or a copy where its dtype is float16 or its byte order not the host's.
struct input_array {
  py::array array;
  sample_view view;
  py::object tensor;  // the torch tensor given, whose kind the results take; else None
};

// The most channels an input may have: as many as an audio file can. It also stops a
// (samples, channels) array given the wrong way round from passing as thousands of channels.
inline constexpr std::size_t max_channels = 1024;

// Takes an array, a torch tensor (see tensors.h), or anything numpy.asarray takes, and checks its
// shape, (samples,) or (channels, samples), and its dtype, int16 or floating point. ValueError or
// TypeError, naming the input as name, for one that is neither.
input_array take_input(const py::object& input, const char* name);

// The samples as the core takes them: int16 as they are, floating point times 32768 (exact).
// Floating-point samples must be finite and below 2^64 in magnitude, so that no convolution can
// overflow; the words for one that is not come back instead. Needs no lock.
std::variant<sound, std::string> sound_from(const sample_view& view, const char* name);

// A result's samples as returned: 16-bit, or divided by 32768 as float32 (exact). Needs no lock.
using output_samples = std::variant<std::vector<std::int16_t>, std::vector<float>>;
output_samples output_from(std::vector<std::int16_t> samples, sample_type type);

// The samples, channel after channel, as a new array of shape (channels, frames), or (frames,)
// when not two_dimensional (then channels is 1). The array owns them: no copy is made.
py::array array_from(output_samples samples, std::size_t channels, std::size_t frames,
                     bool two_dimensional);

// A sound back as an array that take_input and sound_from turn into the same sound again:
// int16, or float64 divided by 32768.
py::array array_of(const sound& s, bool two_dimensional);

}  // namespace tivorna::python

#endif
