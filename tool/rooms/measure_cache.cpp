#include "rooms/measure_cache.h"

#include <vector>

namespace tivorna {

const std::variant<measured_response, failure>& measure_cache::measures_of(
    const std::string& path) {
  entry* found = nullptr;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::unique_ptr<entry>& slot = entries_[path];
    if (slot == nullptr) slot = std::make_unique<entry>();
    found = slot.get();
  }
  // Measured outside the map's lock, so that different responses are measured side by side.
  std::call_once(found->measured, [&] {
    std::vector<notice> warnings;
    found->result = measure_response_file(path, rate_, warnings);
  });
  return found->result;
}

std::size_t measure_cache::size() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace tivorna
