/*
 * Settles the rate a conversion runs at and brings the speech to it. An output rate of 0 in the
 * recipe means none was asked, and the speech's own rate stands. refused_output_rate needs only
 * the request, while to_output_rate works on samples already read.
 */
#include "convert/output_rate.h"

#include <string>
#include <utility>
#include <variant>

#include "core/resample.h"
#include "io/audio_file.h"

namespace tivorna {

int conversion_rate(const conversion_recipe& recipe, int speech_rate) {
  return recipe.output_rate != 0 ? recipe.output_rate : speech_rate;
}

std::optional<failure> refused_output_rate(const file_request& request) {
  const int rate = request.recipe.output_rate;
  if (rate == 0) return std::nullopt;
  // One source of a rate is enough: --rate, an audio speech or an audio response.
  if (request.rate == 0 && !is_audio(request.speech_kind) && !is_audio(request.response_kind))
    return failure{failure_kind::rate_unknown, file_role::speech, request.speech, 0,
                   "--output-rate"};
  if (is_audio(request.output_kind) && !holds_rate(request.output_kind, rate))
    return failure{failure_kind::rate_unwritable, file_role::output, request.output, 0,
                   std::to_string(rate)};
  return std::nullopt;
}

std::optional<failure> to_output_rate(const file_request& request, sound& speech, int speech_rate) {
  const int rate = conversion_rate(request.recipe, speech_rate);
  // With speech at 16000 and 48000 asked, this goes on to resample; equal rates or an unknown
  // speech rate leave the samples alone.
  if (rate == speech_rate || speech_rate == 0) return std::nullopt;
  // resample is passed only the target rate, so the sound itself has to carry the rate it is at.
  speech.rate = speech_rate;
  std::variant<sound, std::string> resampled = resample(speech, rate);
  if (auto* error = std::get_if<std::string>(&resampled))
    return failure{failure_kind::resample_failed, file_role::speech, request.speech, 0,
                   std::move(*error)};
  speech = std::move(std::get<sound>(resampled));
  return std::nullopt;
}

}  // namespace tivorna
