// Rooms kept for the fast arithmetic between the conversions of a batch: a response met again
// takes the convolvers made for it the first time, with the spectrum (and its transform's
// layout) of every transform length met, instead of making them again for every line.
#ifndef TIVORNA_CORE_FAST_ROOMS_H
#define TIVORNA_CORE_FAST_ROOMS_H

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "core/fast_response.h"
#include "io/sound.h"

namespace tivorna {

// Only for the fast arithmetic: its response spectrum depends on the response and the length
// alone, so a kept one gives the bytes a fresh one would. (The default arithmetic's response
// rounding depends on the speech it shares a transform with: nothing of it can be kept.)
// A response is found by its values, bit for bit (channels, sample type, every sample), never
// by its path. At most budget_bytes are held, reckoned from what each room keeps (its samples
// twice, and per channel and transform length L met some 24 L bytes: the spectrum's 8 L and the
// layout's twiddles, 16 L); the least recently used rooms go first, though one in use lives on
// until its last user lets it go. Many threads may use one store at once.
class fast_rooms {
 public:
  explicit fast_rooms(std::size_t budget_bytes) : budget_(budget_bytes) {}
  fast_rooms(const fast_rooms&) = delete;
  fast_rooms& operator=(const fast_rooms&) = delete;

  // The kept convolvers of this response for a speech of speech_frames frames, made and kept
  // where none are; null where the fast arithmetic's one transform does not take that length,
  // or where the room alone would pass the budget (the conversion then makes its own).
  std::shared_ptr<const fast_response> response_for(const sound& response,
                                                    std::size_t speech_frames);

  std::size_t bytes_held() const;

  // What one channel keeps for a transform of points.
  static std::size_t spectrum_bytes(int points);

 private:
  struct room {
    sound response;
    std::shared_ptr<const fast_response> kept;
    std::vector<int> sizes;  // the transform lengths met
    std::size_t bytes = 0;
    std::uint64_t last_use = 0;
  };

  void make_room_for(const room* keep);

  std::size_t budget_;
  mutable std::mutex mutex_;
  std::list<room> rooms_;  // a list: a room stays where it is while others go
  std::size_t held_ = 0;
  std::uint64_t uses_ = 0;
};

}  // namespace tivorna

#endif
