// A stage that a room above core adds to the conversion: it works on the convolutions before
// the level rule, may lower the scale every file shares, and sees the values once scaled.
#ifndef TIVORNA_CORE_WINDOW_STAGE_H
#define TIVORNA_CORE_WINDOW_STAGE_H

#include <optional>

#include "core/convolution.h"
#include "core/early_target.h"
#include "core/failure.h"
#include "core/levels.h"

namespace tivorna {

class window_stage {
 public:
  virtual ~window_stage() = default;

  // After every channel is convolved, before a --noise is added (there is one): the speech
  // alone, for a stage that keeps it apart.
  virtual void before_noise(const convolved_channels& /*y*/) {}

  // After every channel is convolved (and a --noise added), before the level rule, which then
  // applies to what this leaves. A failure ends the conversion with it.
  virtual std::optional<failure> add(convolved_channels& y, spectral::thread_team& team) = 0;

  // The scale every file is written at, once the level rule and the early target have set it;
  // the stage may lower it so that what it writes fits. early is null without an early target.
  virtual shared_scale share(const shared_scale& scale, const convolved_channels& y,
                             const convolved_channels* early) = 0;

  // The values at the scale they are written at, before they are truncated to 16 bits and freed.
  virtual void scaled(const convolved_channels& y, const convolved_channels* early,
                      const sample_scale& scale, spectral::thread_team& team) = 0;
};

}  // namespace tivorna

#endif
