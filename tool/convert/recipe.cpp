#include "convert/recipe.h"

#include <utility>

namespace tivorna {

conversion_recipe overridden(conversion_recipe recipe, const recipe_overrides& line) {
  if (!line.noise.empty()) recipe.noise = line.noise;
  if (line.snr) recipe.snr = line.snr;
  if (!line.early.empty()) recipe.early = line.early;
  return recipe;
}

recipe_problem problem_of(const conversion_recipe& recipe) {
  if (!recipe.noise.empty() && !recipe.snr) return recipe_problem::noise_without_snr;
  if (recipe.noise.empty() && recipe.snr) return recipe_problem::snr_without_noise;
  if (recipe.noise.empty() && (recipe.noise_offset_given || recipe.noise_offset.given()))
    return recipe_problem::offset_without_noise;
  return recipe_problem::none;
}

}  // namespace tivorna
