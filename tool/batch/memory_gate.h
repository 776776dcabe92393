// Lets conversions start while their memory fits in a budget beside those already running.
#ifndef TIVORNA_BATCH_MEMORY_GATE_H
#define TIVORNA_BATCH_MEMORY_GATE_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace tivorna {

// Conversions are let in in the order they ask, so that a large one is not passed over for
// ever by small ones: each waits until those before it are in and its need fits beside the
// needs of those running. A need larger than the whole budget goes in once nothing else runs,
// and runs alone.
class memory_gate {
 public:
  explicit memory_gate(std::size_t budget) : budget_(budget) {}

  // Waits for room; false, at once, once the gate is closed.
  bool enter(std::size_t need);
  void leave(std::size_t need);

  // Lets nothing more in; those waiting give up.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t budget_;
  std::size_t in_use_ = 0;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
  bool closed_ = false;
};

}  // namespace tivorna

#endif
