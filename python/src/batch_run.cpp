#include "batch_run.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <new>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "io/standard_descriptors.h"
#include "paths.h"

namespace tivorna::python {

namespace {

tivorna::batch_request batch_command(const batch_request& request, std::string list) {
  tivorna::batch_request c;
  c.base = request.base;
  c.list = std::move(list);
  c.jobs = request.jobs.value_or(0);
  c.skip_existing = request.skip_existing;
  return c;
}

// SIGTERM and SIGHUP end the process at once where Python leaves them at their default, which
// would leave the batch's temporary files behind. For the batch's time they are taken by a
// handler of Python's own (only the main thread may set one) that notes the signal; the batch
// then stops as for Ctrl-C, and the signal is sent again under its default.
class ending_signals {
 public:
  ending_signals() : signal_(py::module_::import("signal")) {
    const py::module_ threading = py::module_::import("threading");
    if (!threading.attr("current_thread")().is(threading.attr("main_thread")())) return;
    const py::object note =
        py::cpp_function([this](int number, const py::object&) { received_ = number; },
                         py::arg("number"), py::arg("frame"));
    for (const int number : {SIGTERM, SIGHUP}) {
      if (!signal_.attr("getsignal")(number).is(signal_.attr("SIG_DFL"))) continue;
      signal_.attr("signal")(number, note);
      taken_.push_back(number);
    }
  }
  ~ending_signals() { give_back(); }
  ending_signals(const ending_signals&) = delete;
  ending_signals& operator=(const ending_signals&) = delete;

  int received() const { return received_; }

  // Ends the process by the signal received, its default restored.
  [[noreturn]] void end_by_it() {
    give_back();
    std::raise(received_);
    std::_Exit(128 + received_);
  }

 private:
  void give_back() {
    for (const int number : taken_) signal_.attr("signal")(number, signal_.attr("SIG_DFL"));
    taken_.clear();
  }

  py::module_ signal_;
  std::vector<int> taken_;
  int received_ = 0;
};

// The batch runs in a thread of its own; this one wakes a few times a second, with the lock, to
// let the interpreter run its signal handlers (Ctrl-C raises KeyboardInterrupt here).
batch_outcome outcome_of(const tivorna::batch_request& c) {
  ending_signals ending;
  std::atomic<bool> stop{false};
  std::future<batch_outcome> done =
      std::async(std::launch::async, [&c, &stop] { return convert_list(c, stop); });
  for (;;) {
    bool finished = false;
    {
      py::gil_scoped_release unlocked;
      finished = done.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready;
    }
    if (finished) return done.get();
    const bool raised = PyErr_CheckSignals() != 0;
    if (raised || ending.received() != 0) {
      stop = true;
      {
        py::gil_scoped_release unlocked;
        done.wait();
      }
      if (!raised) ending.end_by_it();
      throw py::error_already_set();
    }
  }
}

[[noreturn]] void raise_os_error(int error, const std::string& message, const py::object& path) {
  PyErr_SetObject(PyExc_OSError, py::make_tuple(error, message, path).ptr());
  throw py::error_already_set();
}

}  // namespace

py::object convert_batch(const batch_request& request, const py::object& summary_type) {
  open_standard_descriptors();
  const std::string list = path_bytes(request.list_path);
  if (request.jobs && *request.jobs < 1)
    throw py::value_error("jobs must be at least 1, or None for every core");
  const batch_outcome outcome = outcome_of(batch_command(request, list));
  switch (outcome.end) {
    case batch_end::list_unreadable:
      raise_os_error(outcome.list_error, std::strerror(outcome.list_error), request.list_path);
    case batch_end::list_refused:
      throw py::value_error("the list '" + list +
                            "' was refused, nothing was converted: its bad lines are named on "
                            "standard error");
    case batch_end::disk_full:
      raise_os_error(ENOSPC,
                     "the disk is full: " + std::to_string(outcome.converted) + " converted, " +
                         std::to_string(outcome.not_started) + " not started",
                     request.list_path);
    case batch_end::out_of_memory:
      throw std::bad_alloc();  // MemoryError
    case batch_end::stopped:
    case batch_end::finished:
      break;
  }
  if (outcome.report_error != 0)
    raise_os_error(
        outcome.report_error, std::strerror(outcome.report_error),
        py::module_::import("os").attr("fsdecode")(py::bytes(request.base.recipe.report)));
  return summary_type(outcome.converted, outcome.skipped, outcome.failed);
}

}  // namespace tivorna::python
