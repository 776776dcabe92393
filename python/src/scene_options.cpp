/*
 * Reads the options of noise scenes, sample formats and separately written parts into a recipe.
 * with_scene_options takes the recipe by value and returns it changed, while with_parts edits the
 * caller's in place. The recipe's noise and snr must be set before with_scene_options runs, since
 * its last checks hold noises against them.
 */
#include "scene_options.h"

#include <cmath>
#include <string>

#include "convert/snr_text.h"
#include "paths.h"

namespace tivorna::python {

namespace {

// A single number stands for both ends: 3 gives {3, 3}, (2, 5) gives {2, 5}, and (5, 2) is
// refused.
noise_count count_from(const py::object& count) {
  const auto whole = [](const py::handle& value) {
    // A float is refused even when its value is whole, such as 4.0, and is never rounded.
    if (!py::isinstance<py::int_>(value)) throw py::value_error("noise_count must be whole");
    return value.cast<long long>();
  };
  long long low = 0, high = 0;
  if (py::isinstance<py::tuple>(count) || py::isinstance<py::list>(count)) {
    const py::sequence pair = count;
    if (pair.size() != 2) throw py::value_error("noise_count must be a number or (low, high)");
    low = whole(pair[0]);
    high = whole(pair[1]);
  } else {
    low = high = whole(count);
  }
  // Tested as long long, before the casts to int below, so that a large value is refused and not
  // cut down.
  if (low < 0 || low > high || high > most_scene_noises)
    throw py::value_error("noise_count must lie from 0 to 64, low <= high");
  return {static_cast<int>(low), static_cast<int>(high)};
}

// None leaves the ratio unset, which differs from a ratio of 0 dB; 10 gives {10, 10}.
std::optional<snr_choice> ratio_from(const py::object& snr) {
  if (snr.is_none()) return std::nullopt;
  const auto finite = [](const py::handle& value) {
    const double db = value.cast<double>();
    if (!std::isfinite(db)) throw py::value_error("foreground_snr must be finite");
    return db;
  };
  if (py::isinstance<py::tuple>(snr) || py::isinstance<py::list>(snr)) {
    const py::sequence pair = snr;
    if (pair.size() != 2) throw py::value_error("foreground_snr must be a number or (low, high)");
    const snr_choice range{finite(pair[0]), finite(pair[1])};
    if (range.low > range.high) throw py::value_error("foreground_snr's low must not exceed high");
    return range;
  }
  const double db = finite(snr);
  return snr_choice{db, db};
}

}  // namespace

conversion_recipe with_scene_options(conversion_recipe recipe, const py::object& noises,
                                     const py::object& noise_count,
                                     const py::object& foreground_snr, const std::string& snr_of,
                                     double foreground_max, const py::object& noise_report,
                                     const std::string& sample_format) {
  if (!noises.is_none()) recipe.noises = path_bytes(noises);
  if (!noise_report.is_none()) recipe.noise_report = path_bytes(noise_report);
  recipe.count = count_from(noise_count);
  recipe.foreground_snr = ratio_from(foreground_snr);
  const auto reference = snr_reference_named(snr_of);
  if (!reference) throw py::value_error("snr_of must be 'each' or 'total'");
  recipe.snr_of = *reference;
  // The comparison alone would let infinity through; NaN fails both tests.
  if (!(std::isfinite(foreground_max) && foreground_max > 0))
    throw py::value_error("foreground_max must be finite seconds above 0");
  recipe.foreground_max = foreground_max;
  const auto format = sample_format_named(sample_format);
  if (!format) throw py::value_error("sample_format must be 's16', 's24' or 'f32'");
  recipe.format = *format;
  if (!recipe.noises.empty() && !recipe.noise.empty())
    throw py::value_error("noises= goes without noise=");
  if (!recipe.noises.empty() && !recipe.snr) throw py::value_error("noises= needs snr= in dB");
  return recipe;
}

// None leaves the recipe's field as it was.
void with_parts(conversion_recipe& recipe, const py::object& reverberant,
                const py::object& noise_out) {
  if (!reverberant.is_none()) recipe.reverberant = path_bytes(reverberant);
  if (!noise_out.is_none()) recipe.noise_out = path_bytes(noise_out);
}

}  // namespace tivorna::python
