/*
 * Measures a room's response, given as an array or as a path, and returns one value a channel for
 * each measure. The argument's type picks one of two routes, which both compute without the
 * interpreter's lock and end in the same measured_response. That is then turned into NumPy arrays
 * and the named tuple with the lock held, so a file and an array give results of one shape.
 */
#include "measure.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "arrays.h"
#include "convert/failure_words.h"
#include "convert/measure_table.h"
#include "errors.h"
#include "options.h"
#include "paths.h"
#include "rooms/measure_text.h"

using namespace pybind11::literals;

namespace tivorna::python {

namespace {

constexpr const char* measure_doc = R"(A room's impulse response measured, channel by channel.

Parameters
----------
response : numpy.ndarray, or str, bytes or os.PathLike
    An array of shape (samples,) or (channels, samples), taken as reverberate() takes it (int16
    as it is, floating point as x * 32768 steps of 16 bits), or a file read as the command
    line reads a response (.wav, .flac and the other audio formats libsndfile reads by name; any
    other name raw 16-bit mono samples).
rate : int or None
    Frames a second: needed for an array and a raw file; an audio file has its own.

Returns
-------
Measures
    A named tuple: rate and samples (frames a channel) as ints, and one array a field, one
    element a channel, with the names and values of the command line's measure table:
    direct_path (int64), decay_range_db, t60_s, edt_s, drr_db, c50_db, d50, c80_db (float64,
    NaN where the table's field is empty, inf where a ratio's denominator is 0) and t60_fit
    ("T30", "T20" or ""). The numbers are the command line's to the bit.

Raises
------
ValueError
    A missing rate, a shape or a sample value refused.
OSError
    A file that could not be opened, read or decoded (tivorna.FileError for the last).
)";

// str and bytes have no __fspath__ of their own, so they are tested by type. Anything that fails
// all three tests is taken as an array.
bool is_path(const py::object& response) {
  return py::isinstance<py::str>(response) || py::isinstance<py::bytes>(response) ||
         py::hasattr(response, "__fspath__");
}

measured_response measured_file(const py::object& path_object, int rate) {
  const std::string path = path_bytes(path_object);
  std::variant<measured_response, failure> measured;
  std::vector<notice> warnings;
  {
    // Notices are gathered in a vector meanwhile, because issuing a warning needs the lock; they
    // are issued before a failure is raised, so they are not lost with it.
    py::gil_scoped_release unlocked;
    measured = measure_response_file(path, rate, warnings);
  }
  for (const notice& n : warnings) warn_notice(describe(n));
  if (auto* f = std::get_if<failure>(&measured)) {
    // Caught here because raise_file_failure() words this kind for a conversion and speaks of the
    // speech's rate.
    if (f->kind == failure_kind::rate_unknown)
      throw py::value_error("the raw response '" + path +
                            "' has no rate of its own: give it with rate=HZ");
    raise_file_failure(*f);
  }
  return std::get<measured_response>(std::move(measured));
}

measured_response measured_array(const py::object& response, int rate) {
  // 0 is the mark of a rate not given; an array has no header to take one from.
  if (rate == 0) throw py::value_error("measuring an array needs its rate: give it with rate=HZ");
  const input_array taken = take_input(response, "response");
  measured_response measured;
  measured.rate = rate;
  measured.samples = taken.view.frames;
  std::variant<sound, std::string> samples;
  {
    py::gil_scoped_release unlocked;
    // A refused sample comes back as words, not as an exception, and leaves the channels empty;
    // the words are raised once the lock is held again.
    samples = sound_from(taken.view, "response");
    if (auto* s = std::get_if<sound>(&samples)) measured.channels = measure_sound(*s, rate);
  }
  if (auto* words = std::get_if<std::string>(&samples)) throw py::value_error(*words);
  return measured;
}

template <class Field>
py::array_t<double> field_array(const std::vector<channel_measures>& channels, Field field) {
  py::array_t<double> values(static_cast<py::ssize_t>(channels.size()));
  // Unchecked access leaves out the bounds test, which holds because the loop runs over the same
  // count that sized the array. Values 0.4 and empty give [0.4, nan].
  auto out = values.mutable_unchecked<1>();
  for (std::size_t c = 0; c < channels.size(); ++c) {
    const std::optional<double> v = field(channels[c]);
    out(static_cast<py::ssize_t>(c)) = v ? *v : std::numeric_limits<double>::quiet_NaN();
  }
  return values;
}

py::object measures_of(const py::object& type, const measured_response& m) {
  const std::vector<channel_measures>& ch = m.channels;
  py::array_t<std::int64_t> direct(static_cast<py::ssize_t>(ch.size()));
  py::list fits;
  for (std::size_t c = 0; c < ch.size(); ++c) {
    direct.mutable_at(static_cast<py::ssize_t>(c)) = static_cast<std::int64_t>(ch[c].direct_path);
    fits.append(std::string(fit_name(ch[c].fit)));
  }
  // The width is fixed at three characters, enough for "T30"; left to NumPy, a response whose fits
  // are all "" would get a narrower dtype.
  const py::object fit_array = py::module_::import("numpy").attr("array")(fits, "dtype"_a = "<U3");
  // Arguments go by position and must keep the order of the field names in add_measure(): two
  // float fields swapped would still compile.
  return type(m.rate, m.samples, direct,
              field_array(ch, [](const channel_measures& x) { return x.decay_range_db; }),
              field_array(ch, [](const channel_measures& x) { return x.t60_s; }), fit_array,
              field_array(ch, [](const channel_measures& x) { return x.edt_s; }),
              field_array(ch, [](const channel_measures& x) { return x.drr_db; }),
              field_array(ch, [](const channel_measures& x) { return x.c50_db; }),
              field_array(ch, [](const channel_measures& x) { return x.d50; }),
              field_array(ch, [](const channel_measures& x) { return x.c80_db; }));
}

}  // namespace

void add_measure(py::module_& m) {
  py::object type = py::module_::import("collections")
                        .attr("namedtuple")("Measures",
                                            "rate samples direct_path decay_range_db t60_s "
                                            "t60_fit edt_s drr_db c50_db d50 c80_db");
  // Pickle finds a class again by its module and name, so both this and the attribute set below
  // are needed.
  type.attr("__module__") = "tivorna";
  type.attr("__doc__") = "A response's measures: see measure().";
  m.attr("Measures") = type;
  // The lambda holds its own reference to the type, so results keep it even if the module's
  // attribute is replaced.
  m.def(
      "measure",
      [type](const py::object& response, std::optional<long long> rate) {
        const int given = rate_from(rate);
        return measures_of(type, is_path(response) ? measured_file(response, given)
                                                   : measured_array(response, given));
      },
      measure_doc, "response"_a, "rate"_a = py::none());
}

}  // namespace tivorna::python
