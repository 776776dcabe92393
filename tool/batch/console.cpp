/*
 * Writes messages and progress to standard error, one caller at a time under mutex_. progress_
 * holds the line now on the terminal, so that say can erase it, print and redraw it in one string.
 */
#include "batch/console.h"

#include <unistd.h>

#include <cerrno>

namespace tivorna {

namespace {

constexpr const char* clear_line = "\r\x1b[K";

}  // namespace

// Straight to the descriptor: one write for each line, so that no other writer splits it.
void console::write(const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // The rest of the bytes is dropped and the caller is not told.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void console::say(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string bytes = progress_.empty() ? "" : clear_line;
  bytes += "tivorna: " + text + "\n" + progress_;
  write(bytes);
}

void console::show_progress(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ended_) return;
  // progress_ stays empty here, so say adds no escape codes when there is no terminal.
  if (!terminal_) return write("tivorna: " + text + "\n");
  progress_ = "tivorna: " + text;
  write(clear_line + progress_);
}

void console::end_progress() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (progress_.empty()) return;
  progress_.clear();
  write(clear_line);
}

void console::say_last(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Set under the lock, so a job that reports progress later draws nothing; say still prints.
  ended_ = true;
  std::string bytes = progress_.empty() ? "" : clear_line;
  progress_.clear();
  write(bytes + "tivorna: " + text + "\n");
}

}  // namespace tivorna
