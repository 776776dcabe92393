#include "conversion.h"

#include <cmath>
#include <new>
#include <optional>
#include <utility>
#include <variant>

#include "convert/recipe.h"
#include "core/reverberate.h"
#include "errors.h"
#include "recipe.h"

namespace tivorna::python {

namespace {

// What the unlocked part hands back: a result, a failure of the core, or a refused value.
struct outcome {
  std::optional<output_samples> samples;
  std::optional<output_samples> early;
  bool silent_noise = false;
  reverberation shape;  // its channels, frames and lowered gain; its samples are moved out
  std::optional<failure> failed;
  std::string refused;
  bool out_of_memory = false;
};

bool is_silent(const sound& s) {
  for (int c = 0; c < s.channels; ++c)
    if (!channel_is_silent(s, c)) return false;
  return true;
}

// The core's extras for the noise (held in noise_sound) and the early target.
std::optional<std::string> extras_of(const std::optional<array_noise>& noise,
                                     const array_options& options, sound& noise_sound,
                                     augmentation& extras, outcome& out) {
  extras.early = options.early;
  extras.rate = options.rate;
  if (!noise) return std::nullopt;
  std::variant<sound, std::string> taken = sound_from(noise->noise.view, "noise");
  if (auto* refused = std::get_if<std::string>(&taken)) return std::move(*refused);
  noise_sound = std::move(std::get<sound>(taken));
  const auto frames = static_cast<long long>(noise_sound.frames());
  if (frames == 0 || is_silent(noise_sound)) {
    out.silent_noise = true;
    return std::nullopt;
  }
  extras.noise = &noise_sound;
  extras.snr_db = noise->snr_db;
  extras.noise_start = static_cast<std::size_t>((noise->offset % frames + frames) % frames);
  return std::nullopt;
}

outcome convert_unlocked(const sample_view& speech_view, const sound& response,
                         const array_options& options, plan_cache* plans,
                         const std::optional<array_noise>& noise, const fast_response* kept) {
  outcome out;
  try {
    std::variant<sound, std::string> speech = sound_from(speech_view, "speech");
    if (auto* refused = std::get_if<std::string>(&speech)) {
      out.refused = std::move(*refused);
      return out;
    }
    sound noise_sound;
    augmentation extras;
    if (auto refused = extras_of(noise, options, noise_sound, extras, out)) {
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
    out.samples = output_from(std::move(out.shape.samples), options.output);
    if (options.early) out.early = output_from(std::move(out.shape.early), options.output);
  } catch (const std::bad_alloc&) {
    out = outcome{};
    out.out_of_memory = true;
  }
  return out;
}

}  // namespace

sound response_sound(const input_array& response) {
  std::variant<sound, std::string> taken;
  bool out_of_memory = false;
  {
    py::gil_scoped_release unlocked;
    try {
      taken = sound_from(response.view, "response");
    } catch (const std::bad_alloc&) {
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
  const auto refused = [&offset] {
    return py::value_error(
        "noise_offset must be a whole number of samples from -2**63 to "
        "2**63 - 1, not " +
        py::repr(offset).cast<std::string>());
  };
  if (PyFloat_Check(offset.ptr())) {
    const double value = PyFloat_AsDouble(offset.ptr());
    // 2**63 is the first double past the range; every double below it in magnitude fits.
    if (!std::isfinite(value) || value != std::floor(value) || value >= 0x1p63 || value < -0x1p63)
      throw refused();
    return static_cast<long long>(value);
  }
  const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(offset.ptr()));
  if (!index) {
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

std::optional<array_noise> noise_from(const py::object& noise, std::optional<double> snr,
                                      const py::object& offset) {
  raise_recipe_problem(problem_of(!noise.is_none(), snr.has_value(), false));
  if (noise.is_none()) return std::nullopt;
  if (!std::isfinite(*snr)) throw py::value_error("snr must be a finite number of dB");
  return array_noise{take_input(noise, "noise"), *snr, sample_offset_from(offset)};
}

void check_early(const array_options& options) {
  if (options.early && options.rate == 0)
    throw py::value_error("early=True needs the speech's rate: give rate= in frames a second");
}

py::object reverberate_input(const input_array& speech, const sound& response,
                             bool response_two_dimensional, const array_options& options,
                             plan_cache* plans, const std::optional<array_noise>& noise,
                             const fast_response* kept) {
  check_convolution_length(speech.view.frames, response.frames());
  check_early(options);
  outcome out;
  {
    py::gil_scoped_release unlocked;
    out = convert_unlocked(speech.view, response, options, plans, noise, kept);
  }
  if (out.out_of_memory) raise_memory_error();
  if (!out.refused.empty()) throw py::value_error(out.refused);
  if (out.failed) raise_array_failure(*out.failed);
  if (out.silent_noise) warn_notice("the noise is silent: nothing was added");
  if (out.shape.gain_lowered_db > 0) warn_lowered_gain(out.shape.gain_lowered_db);
  if (out.shape.early_lowered_db > 0) warn_lowered_for_early(out.shape.early_lowered_db);
  warn_accuracy(out.shape.error_units);
  const auto channels = static_cast<std::size_t>(out.shape.channels);
  const bool two_dimensional = speech.view.two_dimensional || response_two_dimensional;
  py::array output =
      array_from(std::move(*out.samples), channels, out.shape.frames, two_dimensional);
  if (!options.early) return output;
  return py::make_tuple(
      output, array_from(std::move(*out.early), channels, out.shape.frames, two_dimensional));
}

}  // namespace tivorna::python
