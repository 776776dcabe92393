// Threads that share the pieces of one computation among themselves.
#ifndef SPECTRAL_WORK_TEAM_H
#define SPECTRAL_WORK_TEAM_H

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>

#include "spectral/threads.h"

namespace spectral::detail {

struct team_state;

// The caller and threads - 1 helpers. A job is a count of tasks, each run exactly once by
// whichever member claims it next from a shared counter, the caller included: a helper the
// system has put to sleep only delays the tasks it has already claimed, and one that never woke
// during a job costs nothing, as the others take its share. Helpers live as long as the team and
// wait between jobs; they start with the first job of more than one task. With one thread there
// are no helpers and every task runs on the caller.
class work_team {
 public:
  explicit work_team(int threads);
  ~work_team();
  work_team(const work_team&) = delete;
  work_team& operator=(const work_team&) = delete;

  int size() const noexcept { return size_; }

  // task(i) for every i in [0, count), each once, on any member; returns when all are done.
  template <class Task>
  void for_each(int count, Task&& task) {
    if (count <= 0) return;
    if (size_ == 1 || count == 1) {
      for (int i = 0; i < count; ++i) task(i);
      return;
    }
    run(
        count, [](void* context, int i) { (*static_cast<Task*>(context))(i); }, &task);
  }

  // task(begin, end) over [0, total) cut into pieces of grain elements (the last shorter).
  template <class Task>
  void for_ranges(std::size_t total, std::size_t grain, Task&& task) {
    const std::size_t pieces = (total + grain - 1) / grain;
    for_each(static_cast<int>(pieces), [&](int i) {
      const std::size_t begin = static_cast<std::size_t>(i) * grain;
      task(begin, std::min(total, begin + grain));
    });
  }

 private:
  void run(int count, void (*call)(void*, int), void* context);

  int size_ = 1;
  bool started_ = false;  // helpers are started by the first job that can use them
  std::shared_ptr<team_state> state_;
};

// The library's own view of a public team.
struct team_access {
  static work_team& of(thread_team& team) { return *team.team_; }
};

// The threads asked for, made at least 1 and at most max_threads.
inline constexpr int max_threads = 256;
inline int clamp_threads(int threads) { return std::clamp(threads, 1, max_threads); }

// The team a call runs on: the caller's where a thread_use holds one, else one of the call's own
// of the count asked, whose helpers start only with its first job of more than one task. Where
// the work is too small to share (worth_sharing false), one thread either way.
class call_team {
 public:
  explicit call_team(thread_use threads, bool worth_sharing = true) {
    if (worth_sharing && threads.team() != nullptr) {
      team_ = &team_access::of(*threads.team());
    } else {
      team_ = &own_.emplace(worth_sharing ? threads.count() : 1);
    }
  }
  call_team(const call_team&) = delete;
  call_team& operator=(const call_team&) = delete;

  work_team& get() noexcept { return *team_; }

 private:
  std::optional<work_team> own_;
  work_team* team_ = nullptr;
};

}  // namespace spectral::detail

#endif
