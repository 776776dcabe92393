#include "common/work_team.h"

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

namespace spectral::detail {

// One job at a time. claims holds the job's task count in its high half and the next task to
// hand out in its low half, so that a claim and the count it is checked against come from one
// load: a helper that wakes late and claims past the end of a finished job takes nothing, and one
// whose claim lands in the next job owns a task of that job, whose call it reads only after the
// claim (a claimed task keeps its job alive until it is done).
struct team_state {
  std::atomic<std::uint64_t> claims{0};
  std::atomic<int> done{0};
  std::atomic<std::uint32_t> generation{0};
  std::atomic<bool> stop{false};
  void (*call)(void*, int) = nullptr;
  void* context = nullptr;
};

namespace {

// Runs tasks of the current job until none is left.
void take_tasks(team_state& state) {
  for (;;) {
    const std::uint64_t claim = state.claims.fetch_add(1, std::memory_order_acq_rel);
    const auto count = static_cast<std::uint32_t>(claim >> 32);
    const auto task = static_cast<std::uint32_t>(claim);
    if (task >= count) return;
    state.call(state.context, static_cast<int>(task));
    state.done.fetch_add(1, std::memory_order_release);
  }
}

void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Jobs follow each other within microseconds inside one computation, so a helper spins a little
// before it sleeps; a longer spin would steal time from other programs on a busy machine.
constexpr int spins_before_sleep = 1000;

void help(const std::shared_ptr<team_state>& shared) {
  team_state& state = *shared;
  std::uint32_t seen = 0;
  for (;;) {
    std::uint32_t now = state.generation.load(std::memory_order_acquire);
    for (int spin = 0; now == seen && spin < spins_before_sleep; ++spin) {
      pause_briefly();
      now = state.generation.load(std::memory_order_acquire);
    }
    if (now == seen) {
      state.generation.wait(seen, std::memory_order_acquire);
      continue;
    }
    seen = now;
    if (state.stop.load(std::memory_order_acquire)) return;
    take_tasks(state);
  }
}

// A helper's stack: its tasks are loops over arrays with small frames, so far less than the
// default 8 MiB of address space, which a process under a limit on it would run out of with many
// threads.
constexpr std::size_t helper_stack_bytes = std::size_t{1} << 20;

#if defined(__unix__) || defined(__APPLE__)
void* run_helper(void* state) {
  const std::unique_ptr<std::shared_ptr<team_state>> shared(
      static_cast<std::shared_ptr<team_state>*>(state));
  help(*shared);
  return nullptr;
}

bool start_helper(const std::shared_ptr<team_state>& state) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, helper_stack_bytes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  auto* shared = new (std::nothrow) std::shared_ptr<team_state>(state);
  pthread_t thread;
  const bool started =
      shared != nullptr && pthread_create(&thread, &attributes, run_helper, shared) == 0;
  if (!started) delete shared;
  pthread_attr_destroy(&attributes);
  return started;
}
#else
bool start_helper(const std::shared_ptr<team_state>& state) {
  try {
    std::thread(help, state).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}
#endif

}  // namespace

work_team::work_team(int threads) : size_(clamp_threads(threads)) {}

work_team::~work_team() {
  if (!state_) return;
  state_->stop.store(true, std::memory_order_release);
  state_->generation.fetch_add(1, std::memory_order_release);
  state_->generation.notify_all();
}

void work_team::run(int count, void (*call)(void*, int), void* context) {
  if (!started_) {
    started_ = true;
    state_ = std::make_shared<team_state>();
    // Helpers hold the state themselves and are not joined: a finished computation never waits
    // for a helper the system has not yet run.
    // A helper the system will not start (a limit on threads or on address space) is one
    // fewer: the caller and the others take its share.
    for (int t = 1; t < size_; ++t)
      if (!start_helper(state_)) break;
  }
  team_state& state = *state_;
  state.call = call;
  state.context = context;
  state.done.store(0, std::memory_order_relaxed);
  state.claims.store(static_cast<std::uint64_t>(count) << 32, std::memory_order_release);
  state.generation.fetch_add(1, std::memory_order_release);
  state.generation.notify_all();
  take_tasks(state);
  // Only tasks already claimed by a helper remain.
  int spins = 0;
  while (state.done.load(std::memory_order_acquire) < count) {
    if (++spins < spins_before_sleep)
      pause_briefly();
    else
      std::this_thread::yield();
  }
}

}  // namespace spectral::detail

namespace spectral {

thread_team::thread_team(int threads) : team_(std::make_unique<detail::work_team>(threads)) {}
thread_team::~thread_team() = default;
int thread_team::size() const noexcept { return team_->size(); }

int thread_use::count() const noexcept {
  return team_ != nullptr ? team_->size() : detail::clamp_threads(threads_);
}

void thread_team::run(int count, void (*call)(void*, int), void* context) {
  team_->for_each(count, [call, context](int i) { call(context, i); });
}

}  // namespace spectral
