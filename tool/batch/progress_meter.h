// Progress of a batch on standard error: lines done of the total, the rate, the time left.
#ifndef TIVORNA_BATCH_PROGRESS_METER_H
#define TIVORNA_BATCH_PROGRESS_METER_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "batch/console.h"
#include "batch/tally.h"

namespace tivorna {

// "120/300 lines, 14.2 a second, 0:12 left": the rate counts the lines converted or failed
// (skipped ones take no time), the time left assumes the rest are converted at that rate.
std::string progress_text(const tally& t, std::chrono::duration<double> elapsed);

// Updates the progress line from a thread of its own until stopped: every quarter of a second
// on a terminal, every ten seconds elsewhere (a log keeps every line).
class progress_meter {
 public:
  progress_meter(console& out, const tally& t, bool terminal);
  ~progress_meter();
  progress_meter(const progress_meter&) = delete;
  progress_meter& operator=(const progress_meter&) = delete;

 private:
  void run();

  console& out_;
  const tally& tally_;
  std::chrono::milliseconds period_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tivorna

#endif
