/*
 * Builds conversion requests and looks up a file's path and format by its role. The formats of
 * speech, response and output are stored beside their paths and must change with them, which
 * with_paths does in one step; those of the noise and the early target are worked out from the
 * recipe's paths when asked for.
 */
#include "convert/file_request.h"

#include <utility>

namespace tivorna {

// The reference points into the request, so it must not outlive it.
const std::string& path_of(const file_request& request, file_role role) {
  switch (role) {
    case file_role::speech:
      return request.speech;
    case file_role::response:
      return request.response;
    case file_role::noise:
      return request.recipe.noise;
    case file_role::early:
      return request.recipe.early;
    case file_role::output:
      break;
  }
  return request.output;
}

file_request request_for(std::string speech, std::string response, std::string output,
                         const conversion_settings& settings, int rate) {
  file_request request;
  request.settings = settings;
  request.rate = rate;
  return with_paths(std::move(request), std::move(speech), std::move(response), std::move(output));
}

file_request with_paths(file_request request, std::string speech, std::string response,
                        std::string output) {
  // The formats are taken before the paths are moved from; after the moves the parameters'
  // contents are unspecified. Everything else in the request, recipe included, is carried over as
  // it was.
  request.speech_kind = container_of(speech);
  request.response_kind = container_of(response);
  request.output_kind = container_of(output);
  request.speech = std::move(speech);
  request.response = std::move(response);
  request.output = std::move(output);
  return request;
}

container kind_of(const file_request& request, file_role role) {
  switch (role) {
    case file_role::speech:
      return request.speech_kind;
    case file_role::response:
      return request.response_kind;
    case file_role::output:
      return request.output_kind;
    case file_role::noise:
    case file_role::early:
      break;
  }
  return container_of(path_of(request, role));
}

}  // namespace tivorna
