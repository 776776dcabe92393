/*
 * Admits tickets in order while their summed needs fit a budget. A caller blocks in enter, then
 * hands the same need back through leave; pass gives up a ticket that won't enter. After close,
 * enter returns false.
 */
#include "batch/memory_gate.h"

namespace tivorna {

namespace {

// The next ticket to serve after served, past those passed.
std::uint64_t next_unpassed(std::uint64_t served, std::set<std::uint64_t>& passed) {
  // With 3 served and 4 and 5 already passed, this returns 6 and forgets both.
  std::uint64_t next = served + 1;
  while (passed.erase(next) == 1) ++next;
  return next;
}

}  // namespace

void memory_gate::pass(std::uint64_t ticket) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ticket == serving_)
      serving_ = next_unpassed(serving_, passed_);
    else
      passed_.insert(ticket);
  }
  changed_.notify_all();
}

bool memory_gate::enter(std::uint64_t ticket, std::size_t need) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] {
    // A need above the whole budget enters only when nothing is in use; in_use_ <= budget_ then
    // keeps the unsigned subtraction from wrapping.
    return closed_ || (serving_ == ticket &&
                       (in_use_ == 0 || (in_use_ <= budget_ && need <= budget_ - in_use_)));
  });
  if (closed_) return false;
  serving_ = next_unpassed(serving_, passed_);
  in_use_ += need;
  // The next ticket may fit beside this one, so it is woken before any leave.
  changed_.notify_all();
  return true;
}

void memory_gate::leave(std::size_t need) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    in_use_ -= need;
  }
  changed_.notify_all();
}

void memory_gate::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace tivorna
