/*
 * Turns the core's failures into Python exceptions and its notices into warnings. Arrays and files
 * have a switch each, because the same failure needs other words where there is no path to name.
 * Exceptions that need arguments or a type of the module are set as Python's current error and
 * thrown as error_already_set, so the interpreter's lock must be held.
 */
#include "errors.h"

#include <cstring>

#include "convert/failure_words.h"
#include "core/accuracy_check.h"
#include "core/reverberate.h"

namespace tivorna::python {

namespace {

[[noreturn]] void raise_object(const py::object& exception) {
  // The type is read from the object, since calling OSError may have made a subclass: errno 2
  // gives a FileNotFoundError, which must be raised as that.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
  throw py::error_already_set();
}

// OSError(errno, strerror, path) as open() raises it, which gives the subclass that errno
// names (FileNotFoundError, PermissionError, ...). A failure with no errno (a decoder's, an
// output that names an input) is a FileError, whose message is the whole description.
[[noreturn]] void raise_os_error(const failure& f) {
  const py::object path = py::module_::import("os").attr("fsdecode")(py::bytes(f.path));
  if (f.error != 0) raise_object(py::handle(PyExc_OSError)(f.error, std::strerror(f.error), path));
  const py::object file_error = py::module_::import("tivorna").attr("FileError");
  // None keeps errno's place: OSError fills strerror and filename from arguments two and three.
  raise_object(file_error(py::none(), describe(f), path));
}

void warn(const char* category, const std::string& text) {
  const py::object type = py::module_::import("tivorna").attr(category);
  // A non-zero result means that a filter turned the warning into an error, which is passed on.
  // Stack level 1 names the Python line that made the call.
  if (PyErr_WarnEx(type.ptr(), text.c_str(), 1) != 0) throw py::error_already_set();
}

}  // namespace

void raise_array_failure(const failure& f) {
  switch (f.kind) {
    case failure_kind::channel_mismatch:
      throw py::value_error(f.detail);
    case failure_kind::noise_unreachable:
      throw py::value_error(
          "the noise cannot be brought to that ratio: the mix is beyond what the conversion's "
          "arithmetic holds");
    case failure_kind::out_of_memory:
      raise_memory_error();
    default:
      throw std::runtime_error(describe(f));
  }
}

void raise_file_failure(const failure& f) {
  switch (f.kind) {
    case failure_kind::input_unopened:
    case failure_kind::input_unreadable:
    case failure_kind::output_uncreated:
    case failure_kind::output_unwritten:
    case failure_kind::output_is_input:
    case failure_kind::outputs_same:
      raise_os_error(f);
    case failure_kind::rate_needed:
      throw py::value_error("the output '" + f.path +
                            "' is an audio file and no input has a rate: give it with rate=HZ");
    case failure_kind::rate_mismatch:
      throw py::value_error(f.detail + "; give resample=True to bring it to the speech's rate");
    case failure_kind::rate_unknown:
      throw py::value_error(f.detail +
                            " needs the speech's rate and no input has one: give it with rate=HZ");
    case failure_kind::rate_unwritable:
      throw py::value_error("cannot write '" + f.path + "' at " + f.detail +
                            " Hz: its format holds no such rate (give another with rate=HZ)");
    case failure_kind::out_of_memory:
      raise_memory_error();
    case failure_kind::internal_fault:
      throw std::runtime_error(describe(f));
    case failure_kind::output_unsupported:
    case failure_kind::input_too_long:
    case failure_kind::channel_mismatch:
    case failure_kind::noise_unreachable:
    case failure_kind::offset_uncountable:
    case failure_kind::resample_failed:
    case failure_kind::room_unsimulated:
      // For these kinds describe() says enough. Without a default case, a compiler's switch
      // warning can point out a kind added later.
      break;
  }
  throw py::value_error(describe(f));
}

void check_convolution_length(std::size_t speech_frames, std::size_t response_frames) {
  // Lengths a and b convolve to a + b - 1 samples, hence the + 1. With a limit of 10, lengths 8
  // and 3 add up to 11, make 10 samples and pass; 8 and 4 are refused.
  if (speech_frames + response_frames > max_convolution_samples + 1)
    throw py::value_error("speech and response are too long: together they may make at most " +
                          std::to_string(max_convolution_samples) +
                          " samples of convolution a channel");
}

void raise_memory_error() {
  PyErr_SetString(PyExc_MemoryError, "not enough memory for these inputs");
  throw py::error_already_set();
}

void warn_notice(const std::string& text) { warn("TivornaWarning", text); }

void warn_lowered_gain(double lowered_db) {
  warn("LevelWarning", describe_lowered_gain(lowered_db));
}

void warn_accuracy(double error_units) {
  if (accuracy_worth_saying(error_units))
    warn("AccuracyWarning", describe_accuracy_limit(error_units, "fast=True"));
}

void warn_lowered_for_early(double lowered_db, bool early_target) {
  warn("LevelWarning", describe_lowered_for_early(lowered_db, early_target));
}

}  // namespace tivorna::python
