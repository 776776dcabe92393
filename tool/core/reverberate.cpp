#include "core/reverberate.h"

#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/accuracy_check.h"
#include "core/early_target.h"
#include "core/fast_recipe.h"
#include "core/fast_rooms.h"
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
  // Speech held in another sample type leaves room empty, and the output then has no storage to
  // reuse.
  if (auto* samples = std::get_if<std::vector<std::int16_t>>(&speech.samples))
    room = std::move(*samples);
  // Assigning a fresh vector also releases samples of another type, before the output is built.
  // The speech has no frames from here on.
  speech.samples = std::vector<std::int16_t>();
  return room;
}

// A room's stage (window_stage.h) adds values whose distance from an exact form it does not
// state: with one, the exact paths convolve. A stage that comes to state its bound joins the
// fast recipe here, widening the mix's bound by what it adds (as mixed_error_bound does for
// the noise) before fast_recipe_keeps_one_unit checks it.
bool fast_follows(const augmentation& extras) { return extras.stage == nullptr; }

// The stages between convolving and writing: the noise, a room's stage, the level rule and the
// scale shared with the early target, in that order, on y in place.
struct mixed_scale {
  output_scale scale;
  shared_scale shared;
  double noise_gain = 0;
};

std::variant<mixed_scale, failure> mix_and_scale(convolved_channels& y,
                                                 const std::optional<convolved_channels>& early,
                                                 const augmentation& extras, level_rule rule,
                                                 double speech_rms, spectral::thread_team& team) {
  mixed_scale out;
  if (extras.noise != nullptr && extras.noise->frames() > 0) {
    if (extras.stage != nullptr) extras.stage->before_noise(y);
    out.noise_gain = add_noise(y, {extras.noise, extras.snr_db, extras.noise_start});
    if (y.fast_error_bound != 0)
      y.fast_error_bound =
          mixed_error_bound(y, y.fast_error_bound, out.noise_gain, noise_peak(*extras.noise));
  }
  if (extras.stage != nullptr)
    if (std::optional<failure> refused = extras.stage->add(y, team)) return std::move(*refused);
  out.scale = apply_level_rule(y, rule, speech_rms, team);
  out.shared =
      early ? scale_shared_with(out.scale.scale, *early) : shared_scale{out.scale.scale, 0};
  if (extras.stage != nullptr)
    out.shared = extras.stage->share(out.shared, y, early ? &*early : nullptr);
  return out;
}

struct convolution_sources {
  plan_cache* plans;
  const fast_response* kept;
  const plan_source* kept_plans;
  spectral::thread_team* team;
};

struct mixed_channels {
  convolved_channels y;
  mixed_scale scale;
  // The default arithmetic's own estimate of its distance from exact sums, taken before the
  // noise (estimated_error: 0 off the one transform, the fast arithmetic's included).
  double convolution_error = 0;
};

// The fast arithmetic where asked and followed, held to its bound against the mix as written
// (noise included, at the level and shared scale it gave); the exact paths where not, where the
// bound cannot promise one unit, or where the fast mix's noise is out of reach (the exact one
// then decides).
std::variant<mixed_channels, failure> convolve_and_mix(
    const sound& speech, const sound& response, std::size_t window_start,
    const conversion_settings& settings, const augmentation& extras, double speech_rms,
    const std::optional<convolved_channels>& early, const convolution_sources& from) {
  const convolved_channels* early_values = early ? &*early : nullptr;
  if (settings.fast && fast_follows(extras)) {
    mixed_channels fast{convolve_every_channel(speech, response, window_start, from.plans,
                                               {true, from.kept, from.kept_plans, from.team}),
                        {}};
    std::variant<mixed_scale, failure> scaled =
        mix_and_scale(fast.y, early, extras, settings.level, speech_rms, *from.team);
    if (auto* s = std::get_if<mixed_scale>(&scaled);
        s != nullptr && s->noise_gain <= largest_noise_gain &&
        fast_recipe_keeps_one_unit(fast.y, {settings.level, speech_rms}, s->shared, early_values)) {
      fast.scale = *s;
      return fast;
    }
  }
  mixed_channels exact{convolve_every_channel(speech, response, window_start, from.plans,
                                              {false, nullptr, from.kept_plans, from.team}),
                       {}};
  exact.convolution_error = estimated_error(speech, response, exact.y);
  std::variant<mixed_scale, failure> scaled =
      mix_and_scale(exact.y, early, extras, settings.level, speech_rms, *from.team);
  if (auto* refused = std::get_if<failure>(&scaled)) return std::move(*refused);
  exact.scale = std::get<mixed_scale>(scaled);
  return exact;
}

std::variant<reverberation, failure> run_stages(sound speech, const sound& response,
                                                const conversion_settings& settings,
                                                const augmentation& extras, plan_cache* plans,
                                                const fast_response* kept) {
  const std::size_t direct_path = direct_path_index(response);
  const std::size_t window_start = settings.align ? direct_path : 0;
  const double speech_rms = settings.level == level_rule::speech ? rms_level(speech) : 0.0;
  spectral::thread_team team(settings.threads);
  const convolution_sources sources{plans, kept,
                                    settings.kept_plans ? &settings.kept_plans : nullptr, &team};
  std::optional<convolved_channels> early;
  if (extras.early)
    early = early_convolutions(speech, response, direct_path, extras.rate, window_start);
  std::variant<mixed_channels, failure> mixed = convolve_and_mix(
      speech, response, window_start, settings, extras, speech_rms, early, sources);
  if (auto* refused = std::get_if<failure>(&mixed)) return std::move(*refused);
  convolved_channels& y = std::get<mixed_channels>(mixed).y;
  const mixed_scale& scale = std::get<mixed_channels>(mixed).scale;
  if (extras.stage != nullptr)
    extras.stage->scaled(y, early ? &*early : nullptr, scale.shared.scale, team);
  reverberation out;
  out.noise_gain = scale.noise_gain;
  out.channels = static_cast<int>(y.channels.size());
  out.frames = y.frames;
  out.samples = truncated_window(y, scale.shared.scale, spent_samples(speech), team);
  if (early) out.early = truncated_window(*early, scale.shared.scale, {}, team);
  out.gain_lowered_db = scale.scale.lowered_db;
  out.early_lowered_db = scale.shared.lowered_db;
  out.scale = scale_factor(scale.shared.scale);
  out.written_scale = scale.shared.scale;
  out.direct_path = direct_path;
  out.error_units = std::get<mixed_channels>(mixed).convolution_error * out.scale;
  return out;
}

// The room's convolvers kept between conversions, where the fast arithmetic will take them and
// the caller gave none.
std::shared_ptr<const fast_response> kept_room(const sound& speech, const sound& response,
                                               const conversion_settings& settings,
                                               const augmentation& extras,
                                               const fast_response* kept) {
  if (kept != nullptr || !settings.fast || settings.rooms == nullptr || !fast_follows(extras))
    return nullptr;
  return settings.rooms->response_for(response, speech.frames());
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
    const std::shared_ptr<const fast_response> shared =
        kept_room(speech, response, settings, extras, kept);
    std::variant<reverberation, failure> out = run_stages(
        std::move(speech), response, settings, extras, plans, shared ? shared.get() : kept);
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
