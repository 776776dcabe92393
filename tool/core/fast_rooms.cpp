/*
 * Keeps convolvers for responses already met, within a byte budget. response_for looks a response
 * up by its samples, makes and stores the convolvers when there is no match, and charges each new
 * transform length to the room. make_room_for then evicts the least recently used rooms. The list,
 * the byte total and the use counter share one mutex.
 */
#include "core/fast_rooms.h"

#include <algorithm>
#include <cstring>

#include "spectral/fast.h"

namespace tivorna {

namespace {

bool same_values(const sound& a, const sound& b) {
  if (a.channels != b.channels || a.samples.index() != b.samples.index()) return false;
  return std::visit(
      [&](const auto& x) {
        // The index check above makes this get certain to find the same sample type.
        const auto& y = std::get<std::decay_t<decltype(x)>>(b.samples);
        return x.size() == y.size() &&
               (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0);
      },
      a.samples);
}

// The response as the store holds it: its samples, and the convolvers' doubles of them.
std::size_t response_bytes(const sound& response) {
  const std::size_t samples = response.sample_count();
  return std::visit([&](const auto& s) { return samples * sizeof(s[0]); }, response.samples) +
         samples * sizeof(double);
}

}  // namespace

std::size_t fast_rooms::spectrum_bytes(int points) { return 24 * static_cast<std::size_t>(points); }

std::size_t fast_rooms::bytes_held() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

// Takes no lock itself: the caller must hold mutex_. The room in keep is passed over, and erasing
// another drops only the store's share of its convolvers.
void fast_rooms::make_room_for(const room* keep) {
  while (held_ > budget_) {
    auto oldest = rooms_.end();
    for (auto r = rooms_.begin(); r != rooms_.end(); ++r)
      if (&*r != keep && (oldest == rooms_.end() || r->last_use < oldest->last_use)) oldest = r;
    if (oldest == rooms_.end()) return;
    held_ -= oldest->bytes;
    rooms_.erase(oldest);
  }
}

std::shared_ptr<const fast_response> fast_rooms::response_for(const sound& response,
                                                              std::size_t speech_frames) {
  const std::size_t full = speech_frames + response.frames() - 1;
  if (speech_frames == 0 || response.frames() == 0 || full > fast_transform_samples) return nullptr;
  const int points = spectral::fast_transform_size(static_cast<int>(full));
  // Two channels at 4096 points, for example, add 2 * 24 * 4096 = 196608 bytes.
  const std::size_t grows = static_cast<std::size_t>(response.channels) * spectrum_bytes(points);
  const std::lock_guard<std::mutex> lock(mutex_);
  auto found = std::find_if(rooms_.begin(), rooms_.end(),
                            [&](const room& r) { return same_values(r.response, response); });
  if (found == rooms_.end()) {
    const std::size_t bytes = response_bytes(response) + grows;
    if (bytes > budget_) return nullptr;
    // Made under the lock, so two threads asking for the same new response cannot both build it.
    rooms_.push_back(
        {response, std::make_shared<const fast_response>(response), {points}, bytes, ++uses_});
    held_ += bytes;
    make_room_for(&rooms_.back());
    return rooms_.back().kept;
  }
  found->last_use = ++uses_;
  if (std::find(found->sizes.begin(), found->sizes.end(), points) == found->sizes.end()) {
    // Refused before the length is recorded, so the room's size list and byte count stay in step
    // and the room alone never exceeds the budget.
    if (found->bytes + grows > budget_) return nullptr;
    found->sizes.push_back(points);
    found->bytes += grows;
    held_ += grows;
    make_room_for(&*found);
  }
  return found->kept;
}

}  // namespace tivorna
