/*
 * Runs one conversion of arrays: Python arguments are checked and turned into plain values, the
 * signal work is done with the interpreter's lock released, and the results are wrapped up with
 * the lock held again. noise_from, call_from, response_sound and response_at_rate prepare the
 * parts; reverberate_input joins them and calls convert_unlocked. Nothing in the unlocked stretch
 * may touch a Python object or raise a Python error, so refusals, core failures and lack of memory
 * travel back as values in outcome. reverberate_input raises them first, then gives the warnings,
 * then builds the arrays.
 */
#include "conversion.h"

#include <cmath>
#include <new>
#include <optional>
#include <utility>
#include <variant>

#include "convert/conversion_draws.h"
#include "convert/limits.h"
#include "convert/recipe.h"
#include "core/resample.h"
#include "core/reverberate.h"
#include "errors.h"
#include "paths.h"
#include "recipe.h"
#include "tensors.h"

namespace tivorna::python {

namespace {

// What the unlocked part hands back: a result, a failure of the core, or a refused value.
struct outcome {
  std::optional<output_samples> samples;
  std::optional<output_samples> early;
  // Noted here because the warning can only be given once the lock is held again.
  bool silent_noise = false;
  reverberation shape;           // its channels, frames and lowered gain; its samples are moved out
  std::optional<double> snr_db;  // the ratio used, where a noise was given
  std::size_t noise_offset = 0;  // the segment's start, in the noise's samples at the rate used
  std::optional<failure> failed;
  // The words of a ValueError; empty when no value was refused.
  std::string refused;
  bool out_of_memory = false;
};

// True only if every channel is silent; one channel with sound is enough to keep the noise.
bool is_silent(const sound& s) {
  for (int c = 0; c < s.channels; ++c)
    if (!channel_is_silent(s, c)) return false;
  return true;
}

// s, at from (0: unknown), brought to the rate to as the command line's --resample brings an
// input: through core/resample. Left as it is where the rates agree or one is unknown.
std::optional<std::string> brought_to(sound& s, int from, int to, const char* name) {
  if (from == 0 || to == 0 || from == to) return std::nullopt;
  // resample is passed only the target rate, so the sound has to carry its own.
  s.rate = from;
  std::variant<sound, std::string> resampled = resample(s, to);
  if (auto* error = std::get_if<std::string>(&resampled))
    return std::string("cannot resample the ") + name + ": " + *error;
  s = std::move(std::get<sound>(resampled));
  return std::nullopt;
}

// The noise's ratio and start as the command line draws them for an output path of call.key.
noise_draw noise_drawn(const array_noise& noise, const array_call& call, std::size_t frames) {
  conversion_recipe recipe;
  recipe.snr = noise.snr;
  recipe.noise_offset.random = noise.random_offset;
  recipe.seed = call.seed;
  const auto count = static_cast<long long>(frames);
  // Wraps a fixed offset around the noise. C++'s remainder keeps the dividend's sign, hence the
  // added count: with 10 frames, -3 gives (-3 + 10) % 10 = 7 and 13 gives 3. Zero frames skip the
  // division.
  const std::size_t fixed =
      frames > 0 ? static_cast<std::size_t>((noise.offset % count + count) % count) : 0;
  return draw_noise(recipe, call.key, frames, fixed);
}

// The core's extras for the noise (held in noise_sound) and the early target.
std::optional<std::string> extras_of(const std::optional<array_noise>& noise,
                                     const array_options& options, const array_call& call,
                                     sound& noise_sound, augmentation& extras, outcome& out) {
  // Set before the return for no noise, since the early target is made without noise too.
  extras.early = options.early;
  extras.rate = conversion_rate(options);
  if (!noise) return std::nullopt;
  std::variant<sound, std::string> taken = sound_from(noise->noise.view, "noise");
  if (auto* refused = std::get_if<std::string>(&taken)) return std::move(*refused);
  noise_sound = std::move(std::get<sound>(taken));
  // A noise with no rate of its own is taken to be at the speech's rate.
  const int noise_rate = noise->rate != 0 ? noise->rate : options.rate;
  if (auto refused = brought_to(noise_sound, noise_rate, conversion_rate(options), "noise"))
    return refused;
  // Drawn after resampling, because the start counts frames at the rate used: one second of noise
  // brought from 8000 to 16000 offers about 16000 starts, not 8000.
  const noise_draw drawn = noise_drawn(*noise, call, noise_sound.frames());
  // Recorded before the test for silence, so the report gives the draw even when no noise is
  // added.
  out.snr_db = drawn.snr_db;
  out.noise_offset = drawn.start;
  if (noise_sound.frames() == 0 || is_silent(noise_sound)) {
    out.silent_noise = true;
    return std::nullopt;
  }
  // Only a pointer is kept: noise_sound belongs to convert_unlocked and has to live until
  // reverberate returns.
  extras.noise = &noise_sound;
  extras.snr_db = drawn.snr_db;
  extras.noise_start = drawn.start;
  return std::nullopt;
}

// Brings the speech and then the noise to the working rate, and reverberates. It stops at the
// first refusal, so when both inputs are bad the speech's is the one reported. The response must
// already be at the conversion's rate; response_at_rate sees to that.
outcome convert_unlocked(const sample_view& speech_view, const sound& response,
                         const array_options& options, plan_cache* plans,
                         const std::optional<array_noise>& noise, const fast_response* kept,
                         const array_call& call) {
  outcome out;
  try {
    std::variant<sound, std::string> speech = sound_from(speech_view, "speech");
    if (auto* refused = std::get_if<std::string>(&speech)) {
      out.refused = std::move(*refused);
      return out;
    }
    if (auto refused =
            brought_to(std::get<sound>(speech), options.rate, options.output_rate, "speech")) {
      out.refused = std::move(*refused);
      return out;
    }
    sound noise_sound;
    augmentation extras;
    if (auto refused = extras_of(noise, options, call, noise_sound, extras, out)) {
      out.refused = std::move(*refused);
      return out;
    }
    std::variant<reverberation, failure> result = reverberate(
        std::move(std::get<sound>(speech)), response, options.settings, plans, extras, kept);
    if (auto* f = std::get_if<failure>(&result)) {
      out.failed = std::move(*f);
      return out;
    }
    out.shape = std::move(std::get<reverberation>(result));
    // Only the sample vectors are moved out of shape; its channels, frames and gains are still
    // read by reverberate_input and info_of.
    out.samples = output_from(std::move(out.shape.samples), options.output);
    if (options.early) out.early = output_from(std::move(out.shape.early), options.output);
  } catch (const std::bad_alloc&) {
    // Drops any partial result, so the caller sees lack of memory and nothing else, and its
    // storage is freed.
    out = outcome{};
    out.out_of_memory = true;
  }
  return out;
}

// The result in the speech's kind: a torch tensor for a tensor, else the array.
py::object as_given(const py::array& result, const input_array& speech) {
  // The handle is null unless take_input was given a tensor.
  if (!speech.tensor) return result;
  return tensor_like(result, speech.tensor);
}

// The report's fields for this call, as the command line's report gives them.
py::object info_of(const outcome& out) {
  const reverberation& r = out.shape;
  // The arguments are positional, so their order has to match ConversionInfo's fields. The gain
  // lowered for the output and that lowered for the early target are added into one figure in dB.
  return py::module_::import("tivorna").attr("ConversionInfo")(
      r.scale, r.noise_gain, out.snr_db ? py::object(py::float_(*out.snr_db)) : py::none(),
      out.noise_offset, r.gain_lowered_db + r.early_lowered_db, r.direct_path);
}

}  // namespace

// Copies the response into a sound of the core. The samples are read without the lock, so the
// caller has to keep the input_array alive meanwhile.
sound response_sound(const input_array& response) {
  std::variant<sound, std::string> taken;
  bool out_of_memory = false;
  {
    py::gil_scoped_release unlocked;
    try {
      taken = sound_from(response.view, "response");
    } catch (const std::bad_alloc&) {
      // Only noted here: raising MemoryError needs the lock, which comes back when this block
      // ends.
      out_of_memory = true;
    }
  }
  if (out_of_memory) raise_memory_error();
  if (auto* refused = std::get_if<std::string>(&taken)) throw py::value_error(*refused);
  return std::move(std::get<sound>(taken));
}

namespace {

// A float counts where it is a whole number: a rate times seconds, say, is one.
long long sample_offset_from(const py::object& offset) {
  // Used for numbers outside the range and for floats that are not whole; anything that is no
  // number of samples at all gets a TypeError instead.
  const auto refused = [&offset] {
    return py::value_error(
        "noise_offset must be a whole number of samples from -2**63 to "
        "2**63 - 1, not " +
        py::repr(offset).cast<std::string>());
  };
  // Floats are handled first because PyNumber_Index rejects them: 16000.0 is taken as 16000, and
  // 0.5 is refused.
  if (PyFloat_Check(offset.ptr())) {
    const double value = PyFloat_AsDouble(offset.ptr());
    // 2**63 is the first double past the range; every double below it in magnitude fits.
    if (!std::isfinite(value) || value != std::floor(value) || value >= 0x1p63 || value < -0x1p63)
      throw refused();
    return static_cast<long long>(value);
  }
  // Takes Python ints and anything else with __index__, such as NumPy's integers. The call returns
  // a new reference, which the object takes over.
  const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(offset.ptr()));
  if (!index) {
    // The interpreter's own error is cleared before one that names the argument replaces it.
    PyErr_Clear();
    throw py::type_error("noise_offset must be a whole number of samples, not " +
                         py::repr(offset).cast<std::string>());
  }
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow != 0) throw refused();
  return value;
}

}  // namespace

namespace {

// A number of dB, or a pair (low, high) to draw from uniformly, as the command line's --snr.
snr_choice snr_from(const py::object& snr) {
  // Only a tuple or a list is read as a pair; other objects have to convert to a single number.
  if (py::isinstance<py::tuple>(snr) || py::isinstance<py::list>(snr)) {
    const py::sequence pair = snr;
    if (pair.size() != 2) throw py::value_error("snr must be a number of dB or a pair (low, high)");
    const auto bound = [](const py::handle& value) {
      if (!PyNumber_Check(value.ptr()) || py::isinstance<py::str>(value))
        throw py::type_error("snr's bounds must be numbers of dB, not " +
                             py::repr(value).cast<std::string>());
      const double db = value.cast<double>();
      if (!std::isfinite(db)) throw py::value_error("snr's bounds must be finite numbers of dB");
      return db;
    };
    // Braces evaluate from left to right, so a bad low is reported before a bad high. Equal ends
    // are allowed.
    const snr_choice range{bound(pair[0]), bound(pair[1])};
    if (range.low > range.high) throw py::value_error("snr's low must not exceed its high");
    return range;
  }
  if (!PyNumber_Check(snr.ptr()) || py::isinstance<py::str>(snr))
    throw py::type_error("snr must be a number of dB or a pair (low, high), not " +
                         py::repr(snr).cast<std::string>());
  const double db = snr.cast<double>();
  if (!std::isfinite(db)) throw py::value_error("snr must be a finite number of dB");
  // A single ratio becomes a range with equal ends, which call_from recognises as nothing to draw.
  return {db, db};
}

// An absent rate passes. The rate is compared as a long long, so a huge value is refused here
// before callers narrow it to int.
void check_rate_of(std::optional<long long> rate, const char* name) {
  if (rate && (*rate < 1 || *rate > max_rate))
    throw py::value_error(std::string(name) +
                          " must be a whole number of frames a second from 1 to " +
                          std::to_string(max_rate) + ", not " + std::to_string(*rate));
}

}  // namespace

std::optional<array_noise> noise_from(const py::object& noise, const py::object& snr,
                                      const py::object& offset,
                                      std::optional<long long> noise_rate) {
  // Looks only at which arguments were given, before any of them is converted.
  raise_recipe_problem(problem_of(!noise.is_none(), !snr.is_none(), false));
  if (noise.is_none()) return std::nullopt;
  array_noise taken{take_input(noise, "noise"), snr_from(snr), 0, false, 0};
  // Just the exact word "random" asks for a draw; another string goes on to sample_offset_from,
  // which refuses it with a TypeError.
  if (py::isinstance<py::str>(offset) && offset.cast<std::string>() == "random")
    taken.random_offset = true;
  else
    taken.offset = sample_offset_from(offset);
  check_rate_of(noise_rate, "noise_rate");
  // 0 stands for a rate not given.
  taken.rate = static_cast<int>(noise_rate.value_or(0));
  return taken;
}

array_call call_from(std::uint64_t seed, const py::object& key, bool info,
                     const std::optional<array_noise>& noise) {
  array_call call;
  call.seed = seed;
  call.info = info;
  if (!key.is_none()) {
    // Checked here so that a number or other object gets an error that names key and says what it
    // is for.
    if (!py::isinstance<py::str>(key) && !py::isinstance<py::bytes>(key) &&
        !py::hasattr(key, "__fspath__"))
      throw py::type_error(
          "key must be a str, bytes or path (the output path the draws take), not " +
          py::repr(key).cast<std::string>());
    call.key = path_bytes(key);
  }
  // A range with equal ends and a fixed offset draw nothing, so (5, 5) with offset 0 needs no key.
  // A key given without need is accepted.
  const bool draws = noise && (noise->random_offset || noise->snr.low != noise->snr.high);
  if (draws && key.is_none())
    throw py::value_error(
        "a drawn ratio or noise offset needs key=: the string whose draws these are (the "
        "command line's output path; the utterance's name, say), so that every call has its own");
  return call;
}

sound response_at_rate(sound response, std::optional<long long> response_rate,
                       const array_options& options) {
  check_rate_of(response_rate, "response_rate");
  if (response_rate && options.rate == 0)
    throw py::value_error("response_rate= needs the speech's rate: give rate= in frames a second");
  // Without a rate of its own the response is taken to be at the speech's, so it is resampled only
  // if the conversion runs at another rate.
  const int from = response_rate ? static_cast<int>(*response_rate) : options.rate;
  std::optional<std::string> refused;
  bool out_of_memory = false;
  {
    py::gil_scoped_release unlocked;
    try {
      // Works on this function's own sound, passed by value, and leaves it as it is where the
      // rates agree.
      refused = brought_to(response, from, conversion_rate(options), "response");
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    }
  }
  if (out_of_memory) raise_memory_error();
  if (refused) throw py::value_error(*refused);
  return response;
}

void check_early(const array_options& options) {
  if (options.early && options.rate == 0)
    throw py::value_error("early=True needs the speech's rate: give rate= in frames a second");
}

// response has to come at the conversion's rate already. The checks that need only lengths and
// rates come before the lock is released, so a bad call fails before any samples are copied.
py::object reverberate_input(const input_array& speech, const sound& response,
                             bool response_two_dimensional, const array_options& options,
                             plan_cache* plans, const std::optional<array_noise>& noise,
                             const fast_response* kept, const array_call& call) {
  check_convolution_length(speech.view.frames, response.frames());
  check_early(options);
  if (noise && noise->rate != 0 && options.rate == 0)
    throw py::value_error("noise_rate= needs the speech's rate: give rate= in frames a second");
  outcome out;
  {
    py::gil_scoped_release unlocked;
    out = convert_unlocked(speech.view, response, options, plans, noise, kept, call);
  }
  // At most one of these three is set, as convert_unlocked returns at the first failure; each has
  // to be raised before out.samples is used, which is empty in these cases.
  if (out.out_of_memory) raise_memory_error();
  if (!out.refused.empty()) throw py::value_error(out.refused);
  if (out.failed) raise_array_failure(*out.failed);
  if (out.silent_noise) warn_notice("the noise is silent: nothing was added");
  if (out.shape.gain_lowered_db > 0) warn_lowered_gain(out.shape.gain_lowered_db);
  if (out.shape.early_lowered_db > 0) warn_lowered_for_early(out.shape.early_lowered_db);
  warn_accuracy(out.shape.error_units);
  const auto channels = static_cast<std::size_t>(out.shape.channels);
  // Either input with a channel axis gives the result one: speech of shape (samples,) with a
  // response of shape (1, n) returns (1, frames).
  const bool two_dimensional = speech.view.two_dimensional || response_two_dimensional;
  py::array output =
      array_from(std::move(*out.samples), channels, out.shape.frames, two_dimensional);
  // The bare array is returned unless more was asked for; otherwise a tuple holds the output, then
  // the early target, then the info, leaving out what was not requested.
  if (!options.early && !call.info) return as_given(output, speech);
  py::list results;
  results.append(as_given(output, speech));
  if (options.early)
    results.append(as_given(
        array_from(std::move(*out.early), channels, out.shape.frames, two_dimensional), speech));
  if (call.info) results.append(info_of(out));
  return py::tuple(results);
}

}  // namespace tivorna::python
