// What has become of a batch's lines so far; counted by every job at once.
#ifndef TIVORNA_BATCH_TALLY_H
#define TIVORNA_BATCH_TALLY_H

#include <atomic>
#include <cstddef>
#include <string>

namespace tivorna {

struct tally {
  std::atomic<std::size_t> total{0};  // the lines this process takes
  std::atomic<std::size_t> converted{0};
  std::atomic<std::size_t> skipped{0};
  std::atomic<std::size_t> failed{0};

  std::size_t done() const { return converted + skipped + failed; }
};

// "3 converted, 1 skipped, 0 failed", and how many were not started where the batch stopped
// before its end.
std::string summary_of(const tally& t);

}  // namespace tivorna

#endif
