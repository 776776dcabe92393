/*
 * A thread wakes once a period, compares the tally's done count with the last one shown and writes
 * a new line only when it changed. The destructor sets stopping_ under the mutex, wakes the thread
 * and joins it.
 */
#include "batch/progress_meter.h"

#include <cstdio>
#include <new>

namespace tivorna {

namespace {

std::string clock_text(double seconds) {
  // Rounded to the nearest second: 59.6 gives "1:00", and 3725 gives "1:02:05".
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

}  // namespace

std::string progress_text(const tally& t, std::chrono::duration<double> elapsed) {
  const std::size_t done = t.done();
  const auto worked = static_cast<double>(t.converted + t.failed);
  const std::size_t total = t.total;
  std::string text = std::to_string(done) + "/" + std::to_string(total) + " lines";
  // With nothing worked yet there is no rate to divide by, so the counts stand alone.
  if (worked > 0 && elapsed.count() > 0) {
    const double rate = worked / elapsed.count();
    char figures[64];
    std::snprintf(figures, sizeof figures, ", %.1f a second", rate);
    text += figures;
    text += ", " + clock_text(static_cast<double>(total - done) / rate) + " left";
  }
  return text;
}

// thread_ is declared last, so everything run() reads is initialised before it starts.
progress_meter::progress_meter(console& out, const tally& t, bool terminal)
    : out_(out),
      tally_(t),
      period_(terminal ? std::chrono::milliseconds(250) : std::chrono::milliseconds(10000)),
      thread_([this] { run(); }) {}

progress_meter::~progress_meter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  thread_.join();
  // Only after the join, so that no progress line can follow the end.
  out_.end_progress();
}

void progress_meter::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A value no real count reaches, so the first turn shows a line even at 0 done.
  std::size_t shown = static_cast<std::size_t>(-1);
  for (;;) {
    if (const std::size_t done = tally_.done(); done != shown) {
      shown = done;
      try {
        out_.show_progress(progress_text(tally_, std::chrono::steady_clock::now() - start_));
      } catch (const std::bad_alloc&) {
        // no memory for the line: it is shown at the next turn, or not at all
      }
    }
    if (stop_.wait_for(lock, period_, [this] { return stopping_; })) return;
  }
}

}  // namespace tivorna
