/*
 * Offers the image-method room simulation to Python, for one room given outright and for rooms
 * drawn from ranges. Both ways fill a room_ranges, pass it through check_ranges and end in
 * draw_and_simulate; the given room's sides are ranges whose two ends are equal. Failures of the
 * simulation travel as values and become exceptions in raise_simulation_failure. A room_sampler
 * keeps its checked ranges, seed and thread count unchanged, and each draw makes its own random
 * source from the seed and key.
 */
#include "simulate.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "simulation/image_method.h"
#include "simulation/room_draw.h"

namespace tivorna::python {

namespace {

using namespace pybind11::literals;

// The limits of 125 samples a second and 1 to 256 threads are written out again in the messages of
// set_common and threads_from, and must change together with them.
constexpr const char* simulate_room_doc = R"(A shoebox room's response by the image method.

Parameters
----------
size : sequence of 3 floats
    The room's sides (x, y, z) in metres, each finite and above 0.
source : sequence of 3 floats
    The source's place in metres, inside the room (0 <= x <= size[0], ...).
mics : array-like of shape (3,) or (mics, 3)
    The microphones' places in metres, inside the room, none at the source.
rate : int
    Samples a second, at least 125.
rt60, absorption, reflection : exactly one of them
    rt60: seconds; every wall gets β = sqrt(1 - α) with Sabine's α = 24 ln(10) V / (c S rt60),
    which must not exceed 1. absorption: α of every wall, in [0, 1]. reflection: β of each wall
    (x = 0, x = size[0], y = 0, y = size[1], z = 0, z = size[2]), each in [0, 1].
length : float or None
    Seconds, above 0 and at most 10; default the room's Sabine T60 from its walls' α = 1 - β²
    weighted by their areas, at most 10 s. round(length * rate) samples.
max_order : int or None
    The most reflections an image may have (|2m - q| summed over the axes); None: every image
    that arrives within the length.
high_pass : bool
    The 100 Hz high-pass over the response.
sound_speed : float
    Metres a second.
threads : int
    1 to 256; the result is the same, to the bit, at every count.

Returns
-------
numpy.ndarray
    float64 of shape (mics, samples), one row a microphone, in pascals for a unit source (the
    direct path's gain is 1 / (4π r)).

Raises
------
ValueError
    A value refused, named by its keyword.
MemoryError
    The images or the response could not be held.

The same arithmetic as the command line's simulated rooms, the same bytes.
)";

// The signature is written by hand: its defaults repeat those registered in add_simulation and
// must be kept in step with them.
constexpr const char* sampler_doc = R"(Rooms drawn from ranges, as the command line draws them.

RoomSampler(*, room_x, room_y, room_z, rate, rt60=None, absorption=None, reflection=None,
            source=None, mic=None, array=None, wall_distance=0.5, min_distance=0.5,
            length=None, max_order=None, high_pass=True, sound_speed=343.0, threads=1, seed=0)

room_x, room_y, room_z, rt60 and absorption take a number or a pair (low, high), drawn
uniformly; exactly one of rt60, absorption, reflection (6 factors). source and mic (the array's
centre) are drawn in the room less wall_distance from every wall, until they are min_distance
apart and every microphone is in that box, where not given. array: "circular:N:R",
"linear:N:D" (turned about z by a drawn angle) or the name of a file of offsets "DX DY DZ";
None for one microphone at the centre. The ranges are checked when the sampler is made
(ValueError). It is read-only once made: threads may share it.
)";

// The names listed for parameters are the dict keys that room_sampler::draw sets.
constexpr const char* draw_doc = R"(The room of key: (response, parameters).

The draws come from the seed and key alone: the room is the command line's pool room k for
key str(k), and the room a response of sim: gives an output whose path (as written) is key
where nothing is drawn before the room (no noise: a noise's SNR and offset are drawn first).
response is float64 of shape (mics, samples), as simulate_room() returns it; the pool's file
and the command line's sim: take it rounded to float32. parameters is a dict of room_size,
source, mics, beta, images (kept, for each microphone) and sim_method.
Raises ValueError when no positions met the distances within 1000 tries.
)";

// A value that does not cast leaves v empty, so the size test refuses it with the same ValueError
// as a sequence of the wrong length.
point3 point_from(const py::object& value, const char* name) {
  std::vector<double> v;
  try {
    v = value.cast<std::vector<double>>();
  } catch (const py::cast_error&) {
  }
  if (v.size() != 3)
    throw py::value_error(std::string(name) + " must be three numbers (x, y, z) in metres");
  return {v[0], v[1], v[2]};
}

// A plain number becomes a range with equal ends, so 5 gives {5, 5}. The order and limits of a
// pair are not tested here; the callers run check_ranges once every field is filled.
value_range range_from(const py::object& value, const char* name) {
  if (py::isinstance<py::float_>(value) || py::isinstance<py::int_>(value)) {
    const double v = value.cast<double>();
    return {v, v};
  }
  std::vector<double> pair;
  try {
    pair = value.cast<std::vector<double>>();
  } catch (const py::cast_error&) {
  }
  if (pair.size() != 2)
    throw py::value_error(std::string(name) + " must be a number or a pair (low, high)");
  return {pair[0], pair[1]};
}

// Fills the field of the one rule given and records that rule in r.walls, which keyword() reads
// later to name the right option. The tests count as 0 or 1, so rt60 with absorption makes 2 and
// none at all makes 0, both refused.
void set_walls(room_ranges& r, const py::object& rt60, const py::object& absorption,
               const py::object& reflection) {
  const int given = !rt60.is_none() + !absorption.is_none() + !reflection.is_none();
  if (given != 1) throw py::value_error("give exactly one of rt60, absorption and reflection");
  if (!rt60.is_none()) {
    r.walls = wall_rule::rt60;
    r.rt60 = range_from(rt60, "rt60");
  } else if (!absorption.is_none()) {
    r.walls = wall_rule::absorption;
    r.absorption = range_from(absorption, "absorption");
  } else {
    r.walls = wall_rule::reflection;
    std::vector<double> b;
    try {
      b = reflection.cast<std::vector<double>>();
    } catch (const py::cast_error&) {
    }
    // Must come before the copy, which writes as many factors as b holds. A failed cast leaves b
    // empty and ends here too.
    if (b.size() != 6) throw py::value_error("reflection must be six factors, one a wall");
    std::copy(b.begin(), b.end(), r.reflection.begin());
  }
}

void set_common(room_ranges& r, long long rate, std::optional<double> length,
                std::optional<int> max_order, bool high_pass, double sound_speed) {
  // The rate arrives as long long and is bounded before the cast below; 1 << 30 is 1073741824,
  // which a 32-bit int holds.
  if (rate < lowest_simulation_rate || rate > 1 << 30)
    throw py::value_error("rate must be at least 125 samples a second");
  r.rate = static_cast<int>(rate);
  r.length = length;
  // None is stored as -1, so a negative number from the caller is refused first and cannot pass
  // for None.
  if (max_order && *max_order < 0) throw py::value_error("max_order must be 0 or more, or None");
  r.max_order = max_order.value_or(-1);
  r.high_pass = high_pass;
  r.sound_speed = sound_speed;
}

int threads_from(int threads) {
  if (threads < 1 || threads > 256)
    throw py::value_error("threads must be from 1 to 256, not " + std::to_string(threads));
  return threads;
}

// The keyword a refusal concerns, before its words.
const char* keyword(const simulation_failure& f, const room_ranges& r) {
  switch (f.kind) {
    case simulation_fault::rate_too_low:
      return "rate";
    case simulation_fault::sound_speed_invalid:
      return "sound_speed";
    case simulation_fault::side_invalid:
      return "size";
    case simulation_fault::rt60_invalid:
      return "rt60";
    case simulation_fault::absorption_above_one:
    case simulation_fault::reflection_outside:
      // The wall rule in force picks the name, since the caller may never have given an
      // absorption. By Sabine's formula a room of 5 by 4 by 3 m at 343 m/s with an rt60 of 0.1 s
      // needs an absorption of about 1.03, and the message must then speak of rt60.
      return r.walls == wall_rule::rt60         ? "rt60"
             : r.walls == wall_rule::absorption ? "absorption"
                                                : "reflection";
    case simulation_fault::length_invalid:
    case simulation_fault::length_too_long:
      return "length";
    case simulation_fault::max_order_invalid:
      return "max_order";
    case simulation_fault::distance_invalid:
    case simulation_fault::no_room_for_positions:
      return "wall_distance";
    case simulation_fault::array_invalid:
      return "array";
    case simulation_fault::position_outside:
    case simulation_fault::positions_coincide:
      return "source, mics";
    // With no keyword to name, the message is the failure's description alone.
    default:
      return nullptr;
  }
}

// pybind11 turns std::bad_alloc into MemoryError and py::value_error into ValueError. The name is
// tested for null first, as a std::string cannot be built from a null pointer.
[[noreturn]] void raise_simulation_failure(const simulation_failure& f, const room_ranges& r) {
  if (f.kind == simulation_fault::out_of_memory) throw std::bad_alloc();
  const char* name = keyword(f, r);
  throw py::value_error(name != nullptr ? std::string(name) + ": " + describe(f) : describe(f));
}

// The new array is row-major, so samples held channel after channel fill it with one copy, a row
// for each channel. samples must hold exactly channels times length values, as the copy goes by
// its size alone.
py::array_t<double> response_array(const shoebox_response& response) {
  py::array_t<double> out(
      {static_cast<py::ssize_t>(response.channels), static_cast<py::ssize_t>(response.length)});
  std::copy(response.samples.begin(), response.samples.end(), out.mutable_data());
  return out;
}

// Draws and simulates with the interpreter's lock released.
std::pair<drawn_shoebox, shoebox_response> draw_and_simulate(const room_ranges& r,
                                                             std::uint64_t seed,
                                                             const std::string& key, int threads) {
  std::variant<drawn_shoebox, simulation_failure> drawn = simulation_failure{};
  shoebox_response response;
  bool no_memory = false;
  {
    // No Python object may be touched inside this block; the ranges, seed and key are plain C++
    // values. The lock is taken again at the closing brace.
    py::gil_scoped_release unlocked;
    // Made anew on each call, so a room does not depend on earlier draws or on the thread that
    // asks.
    seeded_draws draws(seed, key);
    drawn = draw_room(r, draws);
    if (const auto* room = std::get_if<drawn_shoebox>(&drawn)) {
      try {
        response = simulate_room(room->setup, threads);
      } catch (const std::bad_alloc&) {
        // Only noted here and thrown again below, once the lock is held.
        no_memory = true;
      }
    }
  }
  // Tested before the variant: drawn holds a room in this case, so the next test alone would let
  // an empty response through.
  if (no_memory) throw std::bad_alloc();
  if (const auto* f = std::get_if<simulation_failure>(&drawn)) raise_simulation_failure(*f, r);
  return {std::get<drawn_shoebox>(drawn), std::move(response)};
}

// Simulates a room given outright by the same path as a drawn one: the values go into a
// room_ranges with a fixed source and listed microphone positions, and only the response of the
// resulting pair is kept.
py::array_t<double> simulate_room_array(const py::object& size, const py::object& source,
                                        const py::object& mics, long long rate,
                                        const py::object& rt60, const py::object& absorption,
                                        const py::object& reflection, std::optional<double> length,
                                        std::optional<int> max_order, bool high_pass,
                                        double sound_speed, int threads) {
  room_ranges r;
  const point3 sides = point_from(size, "size");
  // A side of 5 m becomes the range {5, 5}, leaving nothing to draw.
  for (int a = 0; a < 3; ++a) r.size[a] = {sides[a], sides[a]};
  set_walls(r, rt60, absorption, reflection);
  set_common(r, rate, length, max_order, high_pass, sound_speed);
  r.source = point_from(source, "source");
  // Converts integers and other layouts to contiguous row-major doubles, which the indexing by 3 *
  // i below relies on. ensure gives a null array instead of throwing when it cannot convert, so
  // that is tested before the shape.
  const py::array_t<double, py::array::c_style | py::array::forcecast> places =
      py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(mics);
  if (!places || !((places.ndim() == 1 && places.shape(0) == 3) ||
                   (places.ndim() == 2 && places.shape(1) == 3 && places.shape(0) >= 1)))
    throw py::value_error("mics must have the shape (3,) or (mics, 3), in metres");
  r.array.shape = array_shape::positions;
  // Shape (3,) has 3 values and makes one point; shape (4, 3) has 12 and makes four.
  for (py::ssize_t i = 0; i < places.size() / 3; ++i)
    r.array.points.push_back(
        {places.data()[3 * i], places.data()[3 * i + 1], places.data()[3 * i + 2]});
  r.array.count = static_cast<int>(r.array.points.size());
  // No margin is asked for, as the positions are the caller's own and may lie close to a wall or
  // to each other.
  r.wall_distance = 0;
  r.min_distance = 0;
  if (auto f = check_ranges(r)) raise_simulation_failure(*f, r);
  return response_array(draw_and_simulate(r, 0, "", threads_from(threads)).second);
}

py::list points_list(const std::vector<point3>& points) {
  py::list out;
  for (const point3& p : points) out.append(py::make_tuple(p[0], p[1], p[2]));
  return out;
}

// Expects ranges that check_ranges has accepted, as make_sampler sees to. Nothing is written after
// construction, which lets threads share one sampler while draw has the lock released.
class room_sampler {
 public:
  room_sampler(room_ranges ranges, std::uint64_t seed, int threads)
      : ranges_(std::move(ranges)), seed_(seed), threads_(threads) {}

  // The same key gives the same room however often and in whatever order it is asked for. The
  // Python objects are built only after draw_and_simulate has returned with the lock held.
  py::tuple draw(const std::string& key) const {
    auto [room, response] = draw_and_simulate(ranges_, seed_, key, threads_);
    const simulation_report report = report_of(room.setup, response);
    py::dict parameters(
        "room_size"_a =
            py::make_tuple(report.room_size[0], report.room_size[1], report.room_size[2]),
        "source"_a = py::make_tuple(report.source[0], report.source[1], report.source[2]),
        "mics"_a = points_list(report.mics),
        "beta"_a = py::cast(std::vector<double>(report.beta.begin(), report.beta.end())),
        "images"_a = py::cast(report.images), "sim_method"_a = report.sim_method);
    return py::make_tuple(response_array(response), parameters);
  }

 private:
  room_ranges ranges_;
  std::uint64_t seed_;
  int threads_;
};

// Options left at None stay unset in the ranges: a source or mic is then drawn, and the array
// keeps its default layout.
room_sampler make_sampler(const py::object& room_x, const py::object& room_y,
                          const py::object& room_z, long long rate, const py::object& rt60,
                          const py::object& absorption, const py::object& reflection,
                          const py::object& source, const py::object& mic, const py::object& array,
                          double wall_distance, double min_distance, std::optional<double> length,
                          std::optional<int> max_order, bool high_pass, double sound_speed,
                          int threads, std::uint64_t seed) {
  room_ranges r;
  r.size = {range_from(room_x, "room_x"), range_from(room_y, "room_y"),
            range_from(room_z, "room_z")};
  set_walls(r, rt60, absorption, reflection);
  set_common(r, rate, length, max_order, high_pass, sound_speed);
  if (!source.is_none()) r.source = point_from(source, "source");
  if (!mic.is_none()) r.mic = point_from(mic, "mic");
  if (!array.is_none()) {
    // fsdecode takes str, bytes and os.PathLike, so a layout and a file name arrive as the same
    // kind of text.
    const std::string text = py::str(py::module_::import("os").attr("fsdecode")(array));
    if (auto shape = parse_array_shape(text)) {
      // The text is tried as a layout first. One that starts like a layout but does not parse is
      // refused at once, so that a slip such as "linear:4" is reported as a bad layout and not as
      // a file that cannot be read. Other text names a file of offsets.
      r.array = *shape;
    } else if (text.rfind("circular:", 0) == 0 || text.rfind("linear:", 0) == 0) {
      throw py::value_error("array: not circular:N:R or linear:N:D: " + text);
    } else {
      auto read = read_array_offsets(text);
      if (auto* f = std::get_if<simulation_failure>(&read)) raise_simulation_failure(*f, r);
      r.array = std::get<array_layout>(read);
    }
  }
  r.wall_distance = wall_distance;
  r.min_distance = min_distance;
  // Checked here once, so that bad ranges fail when the sampler is made and not at the first draw.
  if (auto f = check_ranges(r)) raise_simulation_failure(*f, r);
  return room_sampler(std::move(r), seed, threads_from(threads));
}

}  // namespace

// The argument names must follow the order of the bound function's parameters, since pybind11
// pairs them by position. Those after kw_only can be given by name alone. The None defaults of
// length and max_order arrive as empty optionals through pybind11/stl.h.
void add_simulation(py::module_& m) {
  m.def("simulate_room", &simulate_room_array, simulate_room_doc, "size"_a, "source"_a, "mics"_a,
        "rate"_a, py::kw_only(), "rt60"_a = py::none(), "absorption"_a = py::none(),
        "reflection"_a = py::none(), "length"_a = py::none(), "max_order"_a = py::none(),
        "high_pass"_a = true, "sound_speed"_a = 343.0, "threads"_a = 1);
  py::class_<room_sampler>(m, "RoomSampler", sampler_doc)
      .def(py::init(&make_sampler), py::kw_only(), "room_x"_a, "room_y"_a, "room_z"_a, "rate"_a,
           "rt60"_a = py::none(), "absorption"_a = py::none(), "reflection"_a = py::none(),
           "source"_a = py::none(), "mic"_a = py::none(), "array"_a = py::none(),
           "wall_distance"_a = 0.5, "min_distance"_a = 0.5, "length"_a = py::none(),
           "max_order"_a = py::none(), "high_pass"_a = true, "sound_speed"_a = 343.0,
           "threads"_a = 1, "seed"_a = 0)
      .def("draw", &room_sampler::draw, draw_doc, "key"_a);
  m.attr("SIMULATION_METHOD") = simulation_method;
}

}  // namespace tivorna::python
