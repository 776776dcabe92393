// Lets conversions start while their memory fits in a budget beside those already running.
#ifndef TIVORNA_BATCH_MEMORY_GATE_H
#define TIVORNA_BATCH_MEMORY_GATE_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>

namespace tivorna {

// Conversions are let in in the order of their tickets (a batch's: its lines' places in the
// list), so that a large one is not passed over for ever by small ones: each waits until those
// before it are in (or passed) and its need fits beside the needs of those running. A need larger
// than the whole budget goes in once nothing else runs, and runs alone. The order is the list's,
// not the order in which the jobs come to ask: a line that runs alone and then waits on its input
// (a pipe not yet fed) must not hold back the lines listed before it.
class memory_gate {
 public:
  explicit memory_gate(std::size_t budget) : budget_(budget) {}

  // Waits for room and for every ticket before this one to be in or passed; false, at once,
  // once the gate is closed. Tickets count from 0, each given to enter or pass once.
  bool enter(std::uint64_t ticket, std::size_t need);
  // The ticket's turn goes by without it (a line skipped).
  void pass(std::uint64_t ticket);
  void leave(std::size_t need);

  // Lets nothing more in; those waiting give up.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t budget_;
  std::size_t in_use_ = 0;
  std::uint64_t serving_ = 0;
  std::set<std::uint64_t> passed_;  // tickets above serving_ whose turn goes by
  bool closed_ = false;
};

}  // namespace tivorna

#endif
