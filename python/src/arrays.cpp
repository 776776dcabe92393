/*
 * Carries samples between Python objects and the core's sounds. take_input checks an array, tensor
 * or array-like and records in a view where its samples lie; sound_from then copies them through
 * that view into 16-bit steps, channel after channel. On the way back output_from sets the sample
 * type and array_from hands the finished vector to NumPy. The functions that touch Python objects
 * need the interpreter's lock, while sound_from and output_from read plain memory, so the
 * input_array has to stay alive for as long as its view is read.
 */
#include "arrays.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tensors.h"

namespace tivorna::python {

namespace {

std::string shape_text(const py::array& array) {
  return py::repr(array.attr("shape")).cast<std::string>();
}

std::string dtype_text(const py::array& array) {
  return py::str(array.dtype()).cast<std::string>();
}

// NumPy writes '=' for the host's order and '|' where order has no meaning; an explicit '<' or '>'
// counts only if it matches the host.
bool in_host_order(const py::dtype& type) {
  const char order = type.byteorder();
  if (order == '=' || order == '|') return true;
  return order == (std::endian::native == std::endian::little ? '<' : '>');
}

// The dtype the samples are read in, or none for a dtype that is not taken.
std::variant<element, std::monostate> element_of(const py::dtype& type) {
  if (type.kind() == 'i' && type.itemsize() == 2) return element::int16;
  // float16 is reported as float32 because take_input widens it before a view is made.
  if (type.kind() == 'f' && (type.itemsize() == 2 || type.itemsize() == 4)) return element::float32;
  if (type.kind() == 'f' && type.itemsize() == 8) return element::float64;
  return std::monostate{};
}

// Zero frames are allowed, zero channels are not. The channel limit applies to the first axis
// only, so a long one-dimensional array passes.
void check_shape(const py::array& array, const char* name) {
  const std::string n = name;
  if (array.ndim() != 1 && array.ndim() != 2)
    throw py::value_error(n + " must have shape (samples,) or (channels, samples), not " +
                          shape_text(array));
  if (array.ndim() == 2 && array.shape(0) == 0)
    throw py::value_error(n + " has no channel: its shape is " + shape_text(array));
  if (array.ndim() == 2 && static_cast<std::size_t>(array.shape(0)) > max_channels)
    throw py::value_error(n + " has " + std::to_string(array.shape(0)) +
                          " channels, more than the " + std::to_string(max_channels) +
                          " taken; arrays are (channels, samples): a (samples, channels) array, "
                          "as soundfile reads, goes in as its transpose .T");
}

// Copies the bytes instead of dereferencing a pointer, since a strided array's samples may be
// unaligned.
template <class T>
T read_at(const char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

std::vector<std::int16_t> int16_samples(const sample_view& v) {
  std::vector<std::int16_t> out(v.channels * v.frames);
  std::int16_t* next = out.data();
  for (std::size_t c = 0; c < v.channels; ++c) {
    // Strides are signed: a reversed array has negative ones, so the indexes are made signed
    // before multiplying.
    const char* row = v.data + static_cast<std::ptrdiff_t>(c) * v.channel_stride;
    for (std::size_t f = 0; f < v.frames; ++f)
      *next++ = read_at<std::int16_t>(row + static_cast<std::ptrdiff_t>(f) * v.frame_stride);
  }
  return out;
}

constexpr double float_sample_limit = 18446744073709551616.0;  // 2^64

std::string refused_value(const char* name, double value, std::size_t channel, std::size_t frame,
                          bool two_dimensional) {
  char text[200];
  const std::string at = two_dimensional
                             ? "[" + std::to_string(channel) + ", " + std::to_string(frame) + "]"
                             : "[" + std::to_string(frame) + "]";
  // snprintf cuts an overlong name to fit the buffer; the explanation is appended afterwards and
  // so is kept whole.
  std::snprintf(text, sizeof text, "%s holds %g at %s", name, value, at.c_str());
  return std::string(text) + ": floating-point samples must be finite and below 2^64 in magnitude";
}

// Takes a value already multiplied by 32768: a float of 0.5 gives the step 16384, while 1.0 gives
// 32768, one past the range, and so keeps the whole sound in doubles.
bool is_sixteen_bit_step(double v) { return v >= -32768.0 && v <= 32767.0 && v == std::trunc(v); }

// Each value must have passed is_sixteen_bit_step; converting a double outside the int16 range is
// undefined.
std::vector<std::int16_t> as_sixteen_bit(const std::vector<double>& steps) {
  std::vector<std::int16_t> samples(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) samples[i] = static_cast<std::int16_t>(steps[i]);
  return samples;
}

// Multiplying by 2^15 is exact for every finite double below the limit. Values that are all
// 16-bit samples over 32768 are taken as those samples: a long convolution of 16-bit samples
// goes its own way through the blocks, which the same values as doubles would not take, and
// the int16 array and its floats would differ by a unit here and there.
template <class T>
std::variant<sound, std::string> float_samples(const sample_view& v, const char* name) {
  std::vector<double> out(v.channels * v.frames);
  double* next = out.data();
  bool sixteen_bit = true;
  for (std::size_t c = 0; c < v.channels; ++c) {
    const char* row = v.data + static_cast<std::ptrdiff_t>(c) * v.channel_stride;
    for (std::size_t f = 0; f < v.frames; ++f) {
      const double value = read_at<T>(row + static_cast<std::ptrdiff_t>(f) * v.frame_stride);
      // Written as a negated "less than" so that NaN, which compares false with everything, is
      // refused along with infinities and large values.
      if (!(std::fabs(value) < float_sample_limit))
        return refused_value(name, value, c, f, v.two_dimensional);
      *next = value * 32768.0;
      // One value that is no 16-bit step settles it for the whole sound, in every channel.
      sixteen_bit = sixteen_bit && is_sixteen_bit_step(*next);
      ++next;
    }
  }
  sound s;
  s.channels = static_cast<int>(v.channels);
  if (sixteen_bit)
    s.samples = as_sixteen_bit(out);
  else
    s.samples = std::move(out);
  return s;
}

// Gives the vector to a capsule that the array holds as its base, so the samples are freed when
// the last array using them goes.
template <class T>
py::array owning_array(std::vector<T> samples, std::size_t channels, std::size_t frames,
                       bool two_dimensional) {
  std::vector<py::ssize_t> shape;
  if (two_dimensional) shape.push_back(static_cast<py::ssize_t>(channels));
  shape.push_back(static_cast<py::ssize_t>(frames));
  // An empty vector may have a null data pointer, so NumPy allocates the empty array itself.
  if (samples.empty()) return py::array_t<T>(shape);
  auto owned = std::make_unique<std::vector<T>>(std::move(samples));
  const T* data = owned->data();
  py::capsule owner(owned.get(), [](void* p) { delete static_cast<std::vector<T>*>(p); });
  // Released only once the capsule exists: if creating it throws, the unique_ptr still frees the
  // vector.
  owned.release();
  return py::array_t<T>(shape, data, owner);
}

}  // namespace

input_array take_input(const py::object& given, const char* name) {
  const bool tensor = is_tensor(given);
  const py::object input = tensor ? array_of_tensor(given) : given;
  const py::array array = py::isinstance<py::array>(input)
                              ? py::reinterpret_borrow<py::array>(input)
                              : py::module_::import("numpy").attr("asarray")(input);
  const auto type = element_of(array.dtype());
  if (std::holds_alternative<std::monostate>(type))
    throw py::type_error(std::string(name) + " has dtype " + dtype_text(array) +
                         ": samples must be int16 or floating point (float16, float32, float64)");
  check_shape(array, name);
  input_array taken;
  taken.array = array;
  if (tensor) taken.tensor = given;
  const element e = std::get<element>(type);
  // Two bytes with element float32 can only be float16. The astype result is in the host's order,
  // so this case needs no second conversion for byte order.
  if (array.dtype().itemsize() == 2 && e == element::float32) {
    taken.array = array.attr("astype")("float32");
  } else if (!in_host_order(array.dtype())) {
    taken.array = array.attr("astype")(array.dtype().attr("newbyteorder")("="));
  }
  // Pointer and strides are taken from the array after any conversion, as a copy has its own
  // layout.
  const py::array& a = taken.array;
  sample_view& v = taken.view;
  v.two_dimensional = a.ndim() == 2;
  v.data = static_cast<const char*>(a.data());
  v.type = e;
  v.channels = v.two_dimensional ? static_cast<std::size_t>(a.shape(0)) : 1;
  v.frames = static_cast<std::size_t>(a.shape(a.ndim() - 1));
  // For a C-ordered float32 array of shape (2, 100) the strides are 400 and 4 bytes, so sample (1,
  // 3) lies at 1 * 400 + 3 * 4 = 412.
  v.channel_stride = v.two_dimensional ? a.strides(0) : 0;
  v.frame_stride = a.strides(a.ndim() - 1);
  return taken;
}

std::variant<sound, std::string> sound_from(const sample_view& view, const char* name) {
  switch (view.type) {
    case element::float32:
      return float_samples<float>(view, name);
    case element::float64:
      return float_samples<double>(view, name);
    case element::int16:
      break;
  }
  sound s;
  s.channels = static_cast<int>(view.channels);
  s.samples = int16_samples(view);
  return s;
}

// int16 samples pass through by move; for float32 a sample of 16384 becomes 0.5.
output_samples output_from(std::vector<std::int16_t> samples, sample_type type) {
  if (type == sample_type::int16) return samples;
  std::vector<float> scaled(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i)
    scaled[i] = static_cast<float>(samples[i]) / 32768.0f;
  return scaled;
}

py::array array_from(output_samples samples, std::size_t channels, std::size_t frames,
                     bool two_dimensional) {
  // The visitor takes the held vector by reference and moves it out, so the samples reach the
  // array without a copy in either type.
  return std::visit(
      [&](auto& s) { return owning_array(std::move(s), channels, frames, two_dimensional); },
      samples);
}

// Copies, because the sound stays with the caller. Doubles are held in 16-bit steps, so they are
// divided by 32768 here and multiplied back by sound_from.
py::array array_of(const sound& s, bool two_dimensional) {
  const auto channels = static_cast<std::size_t>(s.channels);
  if (const auto* int16 = std::get_if<std::vector<std::int16_t>>(&s.samples))
    return owning_array(*int16, channels, s.frames(), two_dimensional);
  std::vector<double> values = std::get<std::vector<double>>(s.samples);
  for (double& v : values) v /= 32768.0;
  return owning_array(std::move(values), channels, s.frames(), two_dimensional);
}

}  // namespace tivorna::python
