/*
 * Builds one conversion's request, adding a noise or an early target only where its path is not
 * empty. The recipe's own noise, snr and early are not read here: the caller chooses between them
 * and a line's fields.
 */
#include "batch/batch_request.h"

#include <utility>

namespace tivorna {

file_request recipe_request(std::string speech, std::string response, std::string output,
                            const conversion_settings& settings, int rate,
                            const recipe_options& recipe, const std::string& noise,
                            std::optional<snr_choice> snr, const std::string& early) {
  file_request request =
      request_for(std::move(speech), std::move(response), std::move(output), settings, rate);
  if (!noise.empty())
    add_noise_input(request, noise, snr.value_or(snr_choice{}), recipe.noise_offset);
  if (!early.empty()) add_early_target(request, early);
  request.seed = recipe.seed;
  request.resample = recipe.resample;
  return request;
}

}  // namespace tivorna
