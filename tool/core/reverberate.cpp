#include "core/reverberate.h"

#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/accuracy_check.h"
#include "core/early_target.h"
#include "core/fast.h"
#include "core/levels.h"
#include "core/noise.h"
#include "core/window.h"

namespace tivorna {

namespace {

reverberation silence(int channels, std::size_t frames) {
  reverberation silent;
  silent.channels = channels;
  silent.frames = frames;
  silent.samples.assign(static_cast<std::size_t>(channels) * frames, 0);
  return silent;
}

// Once every channel is convolved the speech's 16-bit samples are spent, and their room takes
// the output where it fits: a fresh array of that size would cost as much again in pages the
// system must clear and fault in.
std::vector<std::int16_t> spent_samples(sound& speech) {
  std::vector<std::int16_t> room;
  if (auto* samples = std::get_if<std::vector<std::int16_t>>(&speech.samples))
    room = std::move(*samples);
  speech.samples = std::vector<std::int16_t>();
  return room;
}

bool has_extras(const augmentation& extras) {
  return extras.noise != nullptr || extras.early || extras.stage != nullptr;
}

struct convolution_sources {
  plan_cache* plans;
  const fast_response* kept;
  bool fast_allowed;
  const plan_source* kept_plans;
  spectral::thread_team* team;
};

// The fast arithmetic where asked and allowed, checked against its bound at the level it gives;
// the exact paths where not, or where the bound cannot promise one unit. Noise and the early
// target take the exact paths: the bound does not follow the noise's gain, which the
// convolution's own level sets.
convolved_channels convolve_fast_or_exact(const sound& speech, const sound& response,
                                          std::size_t window_start,
                                          const conversion_settings& settings, double speech_rms,
                                          const convolution_sources& from) {
  if (settings.fast && from.fast_allowed) {
    convolved_channels y = convolve_every_channel(speech, response, window_start, from.plans,
                                                  {true, from.kept, from.kept_plans, from.team});
    if (fast_keeps_one_unit(y, apply_level_rule(y, settings.level, speech_rms, *from.team)))
      return y;
  }
  return convolve_every_channel(speech, response, window_start, from.plans,
                                {false, nullptr, from.kept_plans, from.team});
}

std::variant<reverberation, failure> run_stages(sound speech, const sound& response,
                                                const conversion_settings& settings,
                                                const augmentation& extras, plan_cache* plans,
                                                const fast_response* kept) {
  const std::size_t direct_path = direct_path_index(response);
  const std::size_t window_start = settings.align ? direct_path : 0;
  const double speech_rms = settings.level == level_rule::speech ? rms_level(speech) : 0.0;
  spectral::thread_team team(settings.threads);
  const convolution_sources sources{plans, kept, !has_extras(extras),
                                    settings.kept_plans ? &settings.kept_plans : nullptr, &team};
  convolved_channels y =
      convolve_fast_or_exact(speech, response, window_start, settings, speech_rms, sources);
  const double convolution_error = estimated_error(speech, response, y);
  std::optional<convolved_channels> early;
  if (extras.early)
    early = early_convolutions(speech, response, direct_path, extras.rate, window_start);
  reverberation out;
  if (extras.noise != nullptr && extras.noise->frames() > 0)
    out.noise_gain = add_noise(y, {extras.noise, extras.snr_db, extras.noise_start});
  if (extras.stage != nullptr)
    if (std::optional<failure> refused = extras.stage->add(y, team)) return std::move(*refused);
  const output_scale scale = apply_level_rule(y, settings.level, speech_rms, team);
  shared_scale shared =
      early ? scale_shared_with(scale.scale, *early) : shared_scale{scale.scale, 0};
  if (extras.stage != nullptr) {
    shared = extras.stage->share(shared, y, early ? &*early : nullptr);
    extras.stage->scaled(y, early ? &*early : nullptr, shared.scale, team);
  }
  out.channels = static_cast<int>(y.channels.size());
  out.frames = y.frames;
  out.samples = truncated_window(y, shared.scale, spent_samples(speech), team);
  if (early) out.early = truncated_window(*early, shared.scale, {}, team);
  out.gain_lowered_db = scale.lowered_db;
  out.early_lowered_db = shared.lowered_db;
  out.scale = scale_factor(shared.scale);
  out.written_scale = shared.scale;
  out.direct_path = direct_path;
  out.error_units = convolution_error * out.scale;
  return out;
}

std::string channel_mismatch_detail(int speech_channels, int response_channels) {
  return "the speech has " + std::to_string(speech_channels) + " channels and the response " +
         std::to_string(response_channels) +
         ": one of them must be mono, or both must have as many channels";
}

std::string noise_mismatch_detail(int noise_channels, int output_channels) {
  return "the noise has " + std::to_string(noise_channels) + " channels and the output " +
         std::to_string(output_channels) + ": the noise must be mono, or have as many channels";
}

}  // namespace

std::variant<reverberation, failure> reverberate(sound speech, const sound& response,
                                                 const conversion_settings& settings,
                                                 plan_cache* plans, const augmentation& extras,
                                                 const fast_response* kept) {
  const int channels = paired_channels(speech.channels, response.channels);
  if (channels == 0)
    return failure{failure_kind::channel_mismatch,
                   file_role::response,
                   {},
                   0,
                   channel_mismatch_detail(speech.channels, response.channels)};
  if (extras.noise != nullptr && extras.noise->channels != 1 && extras.noise->channels != channels)
    return failure{failure_kind::channel_mismatch,
                   file_role::noise,
                   {},
                   0,
                   noise_mismatch_detail(extras.noise->channels, channels)};
  if (speech.frames() + response.frames() > max_convolution_samples + 1)
    return failure{failure_kind::input_too_long, file_role::response, {}, 0, {}};
  try {
    if (speech.frames() == 0 || response.frames() == 0) {
      reverberation silent = silence(channels, speech.frames());
      if (extras.early) silent.early = silent.samples;
      return silent;
    }
    std::variant<reverberation, failure> out =
        run_stages(std::move(speech), response, settings, extras, plans, kept);
    const auto* made = std::get_if<reverberation>(&out);
    if (made != nullptr && !(made->noise_gain <= largest_noise_gain))
      return failure{failure_kind::noise_unreachable, file_role::noise, {}, 0, {}};
    return out;
  } catch (const std::bad_alloc&) {
    return failure{failure_kind::out_of_memory, file_role::output, {}, 0, {}};
  } catch (const std::logic_error& refused) {
    // A broken precondition of the transforms: loud, never a silent output.
    return failure{failure_kind::internal_fault, file_role::output, {}, 0, refused.what()};
  }
}

}  // namespace tivorna
