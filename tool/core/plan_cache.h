// Transform plans shared by many conversions, on many threads at once.
#ifndef TIVORNA_CORE_PLAN_CACHE_H
#define TIVORNA_CORE_PLAN_CACHE_H

#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "spectral/radix2.h"

namespace tivorna {

// One plan per transform length, made once by the first conversion that needs it (the others
// that need it meanwhile wait for it) and read-only after. At most budget_bytes of plans are
// kept: the least recently used go first, though one still in use lives on until its last user
// lets it go. A plan larger than the whole budget is made for its user and not kept.
class plan_cache {
 public:
  static constexpr std::size_t default_budget = std::size_t{512} << 20;

  explicit plan_cache(std::size_t budget_bytes = default_budget) : budget_(budget_bytes) {}
  plan_cache(const plan_cache&) = delete;
  plan_cache& operator=(const plan_cache&) = delete;

  // The plan for transforms of size points, a power of two (any other size throws
  // std::invalid_argument).
  std::shared_ptr<const spectral::fft_plan> plan_for(int size);

  std::size_t bytes_held() const;

  // Bytes a plan of size points takes.
  static std::size_t plan_bytes(int size);

 private:
  using shared_plan = std::shared_ptr<const spectral::fft_plan>;
  struct entry {
    std::shared_future<shared_plan> plan;
    std::size_t bytes = 0;
    std::uint64_t last_use = 0;
  };

  void make_room_for(std::size_t bytes);
  void make_plan(int size, std::promise<shared_plan>& made);

  std::size_t budget_;
  mutable std::mutex mutex_;
  std::map<int, entry> entries_;
  std::size_t held_ = 0;
  std::uint64_t uses_ = 0;
};

}  // namespace tivorna

#endif
