// Transform plans kept on disk between runs, each in a file of its own, mapped by later runs.
#ifndef TIVORNA_CONVERT_PLAN_FILES_H
#define TIVORNA_CONVERT_PLAN_FILES_H

#include <cstddef>
#include <string>
#include <thread>

#include "core/plan_source.h"
#include "spectral/radix2.h"
#include "spectral/threads.h"

namespace tivorna {

struct plan_folder {
  // The folder, made private to the user (0700) where missing; empty: plans are not kept.
  std::string path;
  // At most this many bytes of plan files are kept: the least recently used go first.
  std::size_t budget = std::size_t{1} << 30;
};

// Where plans are kept: $XDG_CACHE_HOME/tivorna (an absolute path), else $HOME/.cache/tivorna;
// nowhere when TIVORNA_PLAN_CACHE is "off" or neither variable is set.
plan_folder default_plan_folder();

// The plan for transforms of size points, the same to the bit as make_fft_plan(size, form,
// team): mapped from its file in the folder where that holds a whole image of it, else made here
// and its image written, by a thread of its own while the plan is in use, under a temporary name
// and renamed into place. A file that is not the user's own, not private to the user, not a plain
// file, cut short, damaged or of another build is never used; one whose image is wrong is made
// again. Any trouble with the folder (none given, not the user's own, a read-only or full disk)
// only means the plan is made and not kept: nothing is said and the result does not change.
class kept_plan : public held_plan {
 public:
  kept_plan(const plan_folder& folder, int size, spectral::plan_form form,
            spectral::thread_team& team);
  // Waits for the plan's image to be written.
  ~kept_plan() override;
  kept_plan(const kept_plan&) = delete;
  kept_plan& operator=(const kept_plan&) = delete;

  const spectral::fft_plan& plan() const override { return plan_; }

 private:
  spectral::fft_plan plan_;
  int folder_ = -1;
  std::thread writer_;
};

// Plans kept in folder, as kept_plan keeps them; folder.path empty: made and not kept.
plan_source kept_plans_in(plan_folder folder);

}  // namespace tivorna

#endif
