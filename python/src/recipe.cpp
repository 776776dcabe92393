/*
 * Turns Python keyword arguments into a conversion_recipe and the file_request that carries it.
 * recipe_from reads its object arguments through small helpers, and a refused value is an
 * exception, so a recipe is returned whole or not at all. It does not check how the values
 * combine: a noise without a ratio gets through, and raise_recipe_problem words that refusal once
 * a recipe_problem has been found.
 */
#include "recipe.h"

#include <cmath>
#include <string>
#include <utility>

#include "paths.h"

namespace tivorna::python {

namespace {

// None becomes the empty string, which later option checks read as not given.
std::string optional_path(const py::object& path) {
  return path.is_none() ? std::string() : path_bytes(path);
}

double finite(const py::handle& value, const char* name) {
  const double number = value.cast<double>();
  if (!std::isfinite(number)) throw py::value_error(std::string(name) + " must be finite");
  return number;
}

// Only a tuple or list counts as a pair; anything else is read as one number. 12 gives {12, 12}
// and (5, 20) gives {5, 20}; equal ends pass, (20, 5) is refused.
std::optional<snr_choice> snr_from(const py::object& snr) {
  if (snr.is_none()) return std::nullopt;
  if (py::isinstance<py::tuple>(snr) || py::isinstance<py::list>(snr)) {
    const py::sequence pair = snr;
    if (pair.size() != 2) throw py::value_error("snr must be a number or a pair (low, high)");
    const snr_choice range{finite(pair[0], "snr"), finite(pair[1], "snr")};
    if (range.low > range.high) throw py::value_error("snr's low must not exceed its high");
    return range;
  }
  const double db = finite(snr, "snr");
  return snr_choice{db, db};
}

// 'random' gives {true, 0}, where the 0 is only a filler; 1.5 gives {false, 1.5}.
noise_offset_choice offset_from(const py::object& offset) {
  if (py::isinstance<py::str>(offset)) {
    if (offset.cast<std::string>() != "random")
      throw py::value_error("noise_offset must be seconds or 'random'");
    return {true, 0};
  }
  return {false, finite(offset, "noise_offset")};
}

}  // namespace

conversion_recipe recipe_from(const py::object& noise, const py::object& snr,
                              const py::object& noise_offset, std::uint64_t seed,
                              const py::object& early, bool resample, const py::object& report) {
  conversion_recipe recipe;
  recipe.noise = optional_path(noise);
  recipe.snr = snr_from(snr);
  recipe.noise_offset = offset_from(noise_offset);
  recipe.seed = seed;
  recipe.early = optional_path(early);
  recipe.resample = resample;
  recipe.report = optional_path(report);
  return recipe;
}

void raise_recipe_problem(recipe_problem problem) {
  switch (problem) {
    case recipe_problem::noise_without_snr:
      throw py::value_error("a noise needs its ratio: give snr= in dB");
    case recipe_problem::snr_without_noise:
      throw py::value_error("snr is the noise's ratio: give noise= too");
    // Both cases return normally, so the caller carries on after this call.
    case recipe_problem::offset_without_noise:
    case recipe_problem::none:
      break;
  }
}

file_request base_request(const conversion_settings& settings, int rate, conversion_recipe recipe) {
  file_request request;
  request.settings = settings;
  request.rate = rate;
  request.recipe = std::move(recipe);
  return request;
}

}  // namespace tivorna::python
