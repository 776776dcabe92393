/*
 * Callers queue by ticket under one mutex: each sleeps until serving_ reaches its number and its
 * need fits.
 */
#include "batch/memory_gate.h"

namespace tivorna {

bool memory_gate::enter(std::size_t need) {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  changed_.wait(lock, [&] {
    // in_use_ can exceed budget_ while an oversized need runs, so it is compared first: the
    // unsigned subtraction would wrap.
    return closed_ || (serving_ == ticket &&
                       (in_use_ == 0 || (in_use_ <= budget_ && need <= budget_ - in_use_)));
  });
  if (closed_) return false;
  ++serving_;
  in_use_ += need;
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
