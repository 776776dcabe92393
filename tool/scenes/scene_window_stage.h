// The scene as a stage of the conversion (see core/window_stage.h): its noises added before the
// level rule, the scale lowered where a part would not fit, and every file in the format asked.
#ifndef TIVORNA_SCENES_SCENE_WINDOW_STAGE_H
#define TIVORNA_SCENES_SCENE_WINDOW_STAGE_H

#include <optional>
#include <vector>

#include "core/sample_format.h"
#include "core/window_stage.h"
#include "scenes/scene_stage.h"
#include "scenes/separate_parts.h"

namespace tivorna {

struct scene_outputs {
  sample_format format = sample_format::s16;
  bool parts = false;  // keep the reverberant speech and the noises' sum apart
};

// For one conversion: lives while it runs; reads back after it. An empty scene adds nothing (a
// plain conversion in another format). Where the conversion never reached the stage (a speech or
// response of no frames, or one refused), output(), early() and parts() are empty: every file is
// then silence of the output's shape.
class scene_window_stage final : public window_stage {
 public:
  scene_window_stage(std::vector<drawn_noise>& scene, const scene_mix& mix,
                     const scene_outputs& outputs, plan_cache* plans = nullptr)
      : scene_(scene), mix_(mix), outputs_(outputs), plans_(plans) {}

  // With parts, keeps the speech before a --noise joins it: that noise is then the noise
  // part's too.
  void before_noise(const convolved_channels& y) override;
  std::optional<failure> add(convolved_channels& y, spectral::thread_team& team) override;
  // Lowered, in order, for the output and the early target at 24 bits (the peak rule's 8388607
  // leaves less room above a peak than 32767 does), then for the reverberant part and the noise.
  shared_scale share(const shared_scale& scale, const convolved_channels& y,
                     const convolved_channels* early) override;
  void scaled(const convolved_channels& y, const convolved_channels* early,
              const sample_scale& scale, spectral::thread_team& team) override;

  // The output and early target in the format (the 16-bit ones are also the reverberation's).
  const std::optional<written_samples>& output() const { return output_; }
  const std::optional<written_samples>& early() const { return early_; }
  const std::optional<written_parts>& parts() const { return written_parts_; }

 private:
  std::vector<drawn_noise>& scene_;
  scene_mix mix_;
  scene_outputs outputs_;
  plan_cache* plans_;
  std::optional<scene_parts> parts_;
  std::optional<convolved_channels> speech_;  // the speech before a --noise, with parts
  std::optional<written_samples> output_;
  std::optional<written_samples> early_;
  std::optional<written_parts> written_parts_;
};

}  // namespace tivorna

#endif
