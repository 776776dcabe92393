// SIGINT, SIGTERM and SIGHUP during a batch: every temporary file is removed, a last line says
// how far the batch got, and the process ends by the same signal, as an interrupted program
// should (its parent sees it was interrupted and stops too).
#ifndef TIVORNA_BATCH_INTERRUPTION_H
#define TIVORNA_BATCH_INTERRUPTION_H

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "batch/batch_report.h"
#include "batch/console.h"
#include "batch/tally.h"
#include "convert/temporary_files.h"

namespace tivorna {

// The signals are blocked in the thread that makes this, and so in every thread it starts
// afterwards; one thread of its own takes them with sigwait, so nothing runs in a signal
// handler and the cleanup may lock and write as any code does. Make it before any other thread.
// A signal the process was started with ignored (nohup, a background job) stays ignored.
// SIGPIPE is blocked too: once the reader of standard error or of an output pipe has gone,
// writing there fails (the messages are lost, the line fails) instead of ending the process
// with its temporary files left behind.
class interruption_watch {
 public:
  // With a report, it is written once the temporary files are gone, with every line converted.
  interruption_watch(temporary_files& temporaries, console& out, const tally& t,
                     batch_report* report = nullptr);
  ~interruption_watch();
  interruption_watch(const interruption_watch&) = delete;
  interruption_watch& operator=(const interruption_watch&) = delete;

 private:
  void run();
  [[noreturn]] void stop_by(int signal_number);

  temporary_files& temporaries_;
  console& out_;
  const tally& tally_;
  batch_report* report_;
  sigset_t blocked_{};
  sigset_t waited_{};
  sigset_t honoured_{};  // those of waited_ that were not ignored
  sigset_t previous_mask_{};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace tivorna

#endif
