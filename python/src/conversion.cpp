#include "conversion.h"

#include <new>
#include <optional>
#include <utility>
#include <variant>

#include "core/reverberate.h"
#include "errors.h"

namespace tivorna::python {

namespace {

// What the unlocked part hands back: a result, a failure of the core, or a refused value.
struct outcome {
  std::optional<output_samples> samples;
  reverberation shape;  // its channels, frames and lowered gain; its samples are moved out
  std::optional<failure> failed;
  std::string refused;
  bool out_of_memory = false;
};

outcome convert_unlocked(const sample_view& speech_view, const sound& response,
                         const array_options& options, plan_cache* plans) {
  outcome out;
  try {
    std::variant<sound, std::string> speech = sound_from(speech_view, "speech");
    if (auto* refused = std::get_if<std::string>(&speech)) {
      out.refused = std::move(*refused);
      return out;
    }
    std::variant<reverberation, failure> result =
        reverberate(std::move(std::get<sound>(speech)), response, options.settings, plans);
    if (auto* f = std::get_if<failure>(&result)) {
      out.failed = std::move(*f);
      return out;
    }
    out.shape = std::move(std::get<reverberation>(result));
    out.samples = output_from(std::move(out.shape.samples), options.output);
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

py::array reverberate_input(const input_array& speech, const sound& response,
                            bool response_two_dimensional, const array_options& options,
                            plan_cache* plans) {
  check_convolution_length(speech.view.frames, response.frames());
  outcome out;
  {
    py::gil_scoped_release unlocked;
    out = convert_unlocked(speech.view, response, options, plans);
  }
  if (out.out_of_memory) raise_memory_error();
  if (!out.refused.empty()) throw py::value_error(out.refused);
  if (out.failed) raise_array_failure(*out.failed);
  if (out.shape.gain_lowered_db > 0) warn_lowered_gain(out.shape.gain_lowered_db);
  return array_from(std::move(*out.samples), static_cast<std::size_t>(out.shape.channels),
                    out.shape.frames, speech.view.two_dimensional || response_two_dimensional);
}

}  // namespace tivorna::python
