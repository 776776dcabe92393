// Where the one transform of a conversion takes its plan from when no plan cache is shared: a
// front end may keep plans between runs (on disk, say) without the pipeline knowing how.
#ifndef TIVORNA_CORE_PLAN_SOURCE_H
#define TIVORNA_CORE_PLAN_SOURCE_H

#include <functional>
#include <memory>

#include "spectral/radix2.h"
#include "spectral/threads.h"

namespace tivorna {

// A plan, and whatever it needs for as long as it is used (a kept plan's writer, say).
class held_plan {
 public:
  virtual ~held_plan() = default;
  virtual const spectral::fft_plan& plan() const = 0;
};

// The plan for transforms of size points, the same to the bit as make_fft_plan(size, form,
// team). Empty: the plan is made where it is needed, and not kept.
using plan_source = std::function<std::unique_ptr<held_plan>(int size, spectral::plan_form,
                                                             spectral::thread_team&)>;

}  // namespace tivorna

#endif
