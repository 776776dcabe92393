#include "convert/file_request.h"

#include <utility>

namespace tivorna {

const std::string& path_of(const file_request& request, file_role role) {
  switch (role) {
    case file_role::speech:
      return request.speech;
    case file_role::response:
      return request.response;
    case file_role::noise:
      return request.noise;
    case file_role::early:
      return request.early;
    case file_role::output:
      break;
  }
  return request.output;
}

file_request request_for(std::string speech, std::string response, std::string output,
                         const conversion_settings& settings, int rate) {
  file_request request;
  request.speech_kind = container_of(speech);
  request.response_kind = container_of(response);
  request.output_kind = container_of(output);
  request.speech = std::move(speech);
  request.response = std::move(response);
  request.output = std::move(output);
  request.settings = settings;
  request.rate = rate;
  return request;
}

void add_noise_input(file_request& request, std::string noise, snr_choice snr,
                     noise_offset_choice offset) {
  request.noise_kind = container_of(noise);
  request.noise = std::move(noise);
  request.snr = snr;
  request.noise_offset = offset;
}

void add_early_target(file_request& request, std::string early) {
  request.early_kind = container_of(early);
  request.early = std::move(early);
}

}  // namespace tivorna
