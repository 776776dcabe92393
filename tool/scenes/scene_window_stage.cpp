/*
 * Carries a scene through one conversion: its noises join the window first, the shared scale is
 * then lowered where a separate part would not fit, and the samples are written last at the final
 * scale. The parts live as doubles from add until scaled, so add, share and scaled must come in
 * that order, with before_noise ahead of add where a --noise is mixed in.
 */
#include "scenes/scene_window_stage.h"

#include <variant>

namespace tivorna {

namespace {

shared_scale lowered_for(const shared_scale& scale, const convolved_channels& part,
                         sample_format format) {
  const shared_scale lowered = shared_at_format(scale.scale, part, format);
  // shared_at_format is given the bare scale, so the decibels already taken off are added here:
  // 0.5 before and 0.25 now give 0.75.
  return {lowered.scale, scale.lowered_db + lowered.lowered_db};
}

// The --noise's values, y's less the speech's before it (rounded once: y held their sum
// rounded once), join the noise part, and the speech alone becomes the reverberant one.
void take_noise_apart(scene_parts& parts, const convolved_channels& speech) {
  for (std::size_t c = 0; c < parts.reverberant.channels.size(); ++c) {
    auto& mixed = std::get<std::vector<double>>(parts.reverberant.channels[c]);
    auto& noise = std::get<std::vector<double>>(parts.noise.channels[c]);
    const auto* alone = std::get_if<std::vector<double>>(&speech.channels[c]);
    // A silent speech channel is held empty, and there the whole mixed value counts as noise. The
    // loop must finish before the assignment below replaces what mixed refers to.
    for (std::size_t k = 0; k < mixed.size(); ++k)
      noise[k] += alone != nullptr && !alone->empty() ? mixed[k] - (*alone)[k] : mixed[k];
  }
  parts.reverberant = speech;
}

}  // namespace

void scene_window_stage::before_noise(const convolved_channels& y) {
  if (outputs_.parts) speech_ = window_copy(y);
}

std::optional<failure> scene_window_stage::add(convolved_channels& y, spectral::thread_team& team) {
  if (outputs_.parts) parts_.emplace();
  std::optional<failure> refused =
      add_scene(y, scene_, mix_, plans_, team, parts_ ? &*parts_ : nullptr);
  // With no speech kept by before_noise, the parts stay as add_scene filled them.
  if (!refused && parts_ && speech_) {
    take_noise_apart(*parts_, *speech_);
    speech_.reset();
  }
  return refused;
}

shared_scale scene_window_stage::share(const shared_scale& scale, const convolved_channels& y,
                                       const convolved_channels* early) {
  shared_scale shared = scale;
  if (outputs_.format == sample_format::s24) {
    shared = lowered_for(shared, y, outputs_.format);
    if (early != nullptr) shared = lowered_for(shared, *early, outputs_.format);
  }
  if (parts_) {
    shared = lowered_for(shared, parts_->reverberant, outputs_.format);
    shared = lowered_for(shared, parts_->noise, outputs_.format);
  }
  return shared;
}

void scene_window_stage::scaled(const convolved_channels& y, const convolved_channels* early,
                                const sample_scale& scale, spectral::thread_team& team) {
  // A 16-bit output is kept only with parts, because part_samples below needs *output_ to fit the
  // noise to.
  if (outputs_.format != sample_format::s16 || parts_)
    output_ = written_window(y, scale, outputs_.format, team);
  if (early != nullptr && outputs_.format != sample_format::s16)
    early_ = written_window(*early, scale, outputs_.format, team);
  if (parts_) {
    written_parts_ = part_samples(*parts_, scale, outputs_.format, *output_, team);
    parts_.reset();
  }
}

}  // namespace tivorna
