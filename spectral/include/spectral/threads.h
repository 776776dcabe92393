// spectral: the threads a computation is shared among. The conventions of the whole library are
// stated once, in spectral/spectral.h.
#ifndef SPECTRAL_THREADS_H
#define SPECTRAL_THREADS_H

#include <memory>
#include <type_traits>

namespace spectral {

namespace detail {
class work_team;
struct team_access;
}  // namespace detail

// Threads that the pieces of a computation are shared among: the caller and threads - 1
// helpers (threads below 1 count as 1, above 256 as 256), which take pieces from a common
// counter, so that one the system has put to sleep delays only the piece it holds. Made once and
// handed to several routines, it saves each of them starting threads of its own (a fraction of a
// millisecond). A team serves one caller at a time; its helpers end with it.
class thread_team {
 public:
  explicit thread_team(int threads);
  ~thread_team();
  thread_team(const thread_team&) = delete;
  thread_team& operator=(const thread_team&) = delete;

  int size() const noexcept;

  // task(i) for every i in [0, count), each once, on any thread of the team, the caller's
  // included; returns when all are done. For work whose pieces do not depend on each other, such
  // as a pass over a large array in ranges. A task must not throw.
  template <class Task>
  void for_each(int count, Task&& task) {
    using task_type = std::remove_reference_t<Task>;
    run(
        count, [](void* context, int i) { (*static_cast<task_type*>(context))(i); },
        const_cast<void*>(static_cast<const void*>(&task)));
  }

 private:
  friend struct detail::team_access;
  void run(int count, void (*call)(void*, int), void* context);
  std::unique_ptr<detail::work_team> team_;
};

// How many threads a routine may use: a count (threads below 1 count as 1, above 256 as 256),
// for which the routine makes a team of its own that lives for the call, or a team made
// beforehand, which the routine uses and leaves as it found it. Every routine that takes one
// gives the same bits whatever it holds. A small value passed by value; it keeps a team by
// reference, so the team must outlive the call.
class thread_use {
 public:
  // Implicit, so that a call takes a count or a team where it takes a thread_use.
  thread_use(int threads) noexcept : threads_(threads) {}
  thread_use(thread_team& team) noexcept : team_(&team) {}

  // The threads the routine may use: the team's size, or the count made at least 1 and at most
  // 256.
  int count() const noexcept;
  // The team given, or nullptr where a count was.
  thread_team* team() const noexcept { return team_; }

 private:
  int threads_ = 1;
  thread_team* team_ = nullptr;
};

}  // namespace spectral

#endif
