/*
 * Starts from the shared base, sets the line's paths, then lays its own recipe fields over the
 * base's; a thread count other than 0 is kept.
 */
#include "batch/batch_request.h"

#include <utility>

namespace tivorna {

file_request line_request(const file_request& base, std::string speech, std::string response,
                          std::string output, const recipe_overrides& own) {
  file_request request =
      with_paths(base, std::move(speech), std::move(response), std::move(output));
  request.recipe = overridden(std::move(request.recipe), own);
  // --jobs already fills the cores with lines
  if (request.settings.threads == 0) request.settings.threads = 1;
  return request;
}

}  // namespace tivorna
