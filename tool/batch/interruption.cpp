#include "batch/interruption.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <system_error>

namespace tivorna {

interruption_watch::interruption_watch(temporary_files& temporaries, console& out, const tally& t,
                                       batch_report* report)
    : temporaries_(temporaries), out_(out), tally_(t), report_(report) {
  sigemptyset(&waited_);
  sigemptyset(&honoured_);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&waited_, s);
    struct sigaction action {};
    if (sigaction(s, nullptr, &action) == 0 && action.sa_handler != SIG_IGN)
      sigaddset(&honoured_, s);
  }
  blocked_ = waited_;
  sigaddset(&blocked_, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &blocked_, &previous_mask_);
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread to take the signals: they act as they would without the batch.
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  }
}

// The thread is woken with one of its own signals, marked as no interruption.
interruption_watch::~interruption_watch() {
  if (!thread_.joinable()) return;
  finished_ = true;
  pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
  pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

void interruption_watch::run() {
  for (;;) {
    int signal_number = 0;
    if (sigwait(&waited_, &signal_number) != 0) continue;
    if (finished_) return;
    if (sigismember(&honoured_, signal_number) == 1) stop_by(signal_number);
  }
}

void interruption_watch::stop_by(int signal_number) {
  temporaries_.remove_all();
  // No output is renamed into place from here on; the rows of those that were are all there.
  if (report_ != nullptr)
    if (const int error = report_->write())
      out_.say("cannot write the report '" + report_->path() + "': " + std::strerror(error));
  const char* name = signal_number == SIGINT    ? "SIGINT"
                     : signal_number == SIGTERM ? "SIGTERM"
                                                : "SIGHUP";
  out_.say_last(std::string("stopped by ") + name + ": " + summary_of(tally_));
  // Still blocked here, so it stays pending until this thread lets it through: the default
  // action then ends the whole process, as the signal would have without the batch.
  kill(getpid(), signal_number);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  _exit(128 + signal_number);
}

}  // namespace tivorna
