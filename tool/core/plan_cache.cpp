#include "core/plan_cache.h"

#include <bit>
#include <stdexcept>
#include <string>

namespace tivorna {

// Plans kept are used many times: they hold their twiddles in the order the transform reads
// them, which costs more memory and pays it back from the second transform on.
constexpr spectral::plan_form kept_form = spectral::plan_form::in_sequence;

std::size_t plan_cache::plan_bytes(int size) {
  return sizeof(spectral::fft_plan) +
         spectral::plan_twiddle_count(size, kept_form) * sizeof(spectral::complex_value);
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
  // make_fft_plan would round it up: the entry for size would hold a plan of another size.
  if (size < 1 || !std::has_single_bit(static_cast<unsigned>(size)))
    throw std::invalid_argument("plan_cache: " + std::to_string(size) + " is no power of two");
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
    made.set_value(
        std::make_shared<const spectral::fft_plan>(spectral::make_fft_plan(size, kept_form)));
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
