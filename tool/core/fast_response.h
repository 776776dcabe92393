// A response ready for the fast arithmetic: one convolver per channel, which keeps the channel's
// spectrum for every transform length met, shared by every conversion and thread that uses it.
#ifndef TIVORNA_CORE_FAST_RESPONSE_H
#define TIVORNA_CORE_FAST_RESPONSE_H

#include <cstddef>
#include <vector>

#include "io/sound.h"
#include "spectral/fast.h"

namespace tivorna {

// Up to this many samples of full convolution a channel goes through one fast transform (about
// 40 bytes a sample of work beside the result); longer ones take the block path, which makes the
// same promise.
inline constexpr std::size_t fast_transform_samples = std::size_t{1} << 22;

class fast_response {
 public:
  // The response must have at least one frame.
  explicit fast_response(const sound& response);

  const spectral::fast_convolver& channel(int c) const {
    return channels_[static_cast<std::size_t>(c)];
  }
  std::size_t frames() const { return frames_; }

 private:
  std::vector<spectral::fast_convolver> channels_;
  std::size_t frames_ = 0;
};

// The convolver of one channel, made for it.
spectral::fast_convolver fast_channel(const sound& response, int channel);

}  // namespace tivorna

#endif
