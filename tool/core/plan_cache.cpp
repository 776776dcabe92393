#include "plan_cache.h"

#include <bit>

namespace tivorna {

std::size_t plan_cache::plan_bytes(int size) {
  const auto n = static_cast<std::size_t>(size);
  const auto stages = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(size)));
  // Plans up to 2^16 points hold every stage's twiddles; larger ones each distinct angle.
  const std::size_t twiddles = n <= (1u << 16) ? n / 2 * stages : n / 2 + (stages - 1) * (n / 4);
  return sizeof(spectral::fft_plan) + twiddles * sizeof(spectral::complex_value);
}

void plan_cache::make_room_for(std::size_t bytes) {
  while (held_ + bytes > budget_ && !entries_.empty()) {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->second.last_use < oldest->second.last_use) oldest = it;
    held_ -= oldest->second.bytes;
    entries_.erase(oldest);
  }
}

std::shared_ptr<const spectral::fft_plan> plan_cache::plan_for(int size) {
  std::promise<shared_plan> made;
  std::shared_future<shared_plan> plan;
  bool maker = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = entries_.find(size); it != entries_.end()) {
      it->second.last_use = ++uses_;
      plan = it->second.plan;
    } else {
      const std::size_t bytes = plan_bytes(size);
      if (bytes > budget_)
        return std::make_shared<const spectral::fft_plan>(spectral::make_fft_plan(size));
      make_room_for(bytes);
      plan = made.get_future().share();
      entries_[size] = entry{plan, bytes, ++uses_};
      held_ += bytes;
      maker = true;
    }
  }
  if (maker) make_plan(size, made);
  return plan.get();
}

// Made outside the lock, so that conversions of other lengths go on meanwhile.
void plan_cache::make_plan(int size, std::promise<shared_plan>& made) {
  try {
    made.set_value(std::make_shared<const spectral::fft_plan>(spectral::make_fft_plan(size)));
  } catch (...) {
    // A plan that could not be made (no memory) is not kept: a later call tries again.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (auto it = entries_.find(size); it != entries_.end()) {
        held_ -= it->second.bytes;
        entries_.erase(it);
      }
    }
    made.set_exception(std::current_exception());
  }
}

std::size_t plan_cache::bytes_held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

}  // namespace tivorna
