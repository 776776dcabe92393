/*
 * Puts a list line's own values over the recipe's and checks that noise, ratio and offset are
 * given together.
 */
#include "convert/recipe.h"

#include <utility>

namespace tivorna {

conversion_recipe overridden(conversion_recipe recipe, const recipe_overrides& line) {
  if (!line.noise.empty()) recipe.noise = line.noise;
  // Tested by presence, not value, so a line's ratio of 0 dB still replaces the recipe's.
  if (line.snr) recipe.snr = line.snr;
  if (!line.early.empty()) recipe.early = line.early;
  if (!line.reverberant.empty()) recipe.reverberant = line.reverberant;
  if (!line.noise_out.empty()) recipe.noise_out = line.noise_out;
  return recipe;
}

bool resamples_inputs(const conversion_recipe& recipe) {
  return recipe.resample || recipe.output_rate != 0;
}

// The first broken rule wins: a ratio and an offset without a noise give snr_without_noise.
recipe_problem problem_of(bool noise, bool snr, bool noise_offset) {
  if (noise && !snr) return recipe_problem::noise_without_snr;
  if (!noise && snr) return recipe_problem::snr_without_noise;
  if (!noise && noise_offset) return recipe_problem::offset_without_noise;
  return recipe_problem::none;
}

recipe_problem problem_of(const conversion_recipe& recipe) {
  // The flag catches an offset given as 0, which given() alone takes for none.
  return problem_of(!recipe.noise.empty(), recipe.snr.has_value(),
                    recipe.noise_offset_given || recipe.noise_offset.given());
}

}  // namespace tivorna
