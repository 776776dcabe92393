// tivorna: convolves clean speech with a room's impulse response. Parses, dispatches, exits.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include "cli/batch_command.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/help.h"
#include "cli/measure_command.h"
#include "cli/pool_command.h"
#include "cli/single_conversion.h"
#include "io/standard_descriptors.h"

#ifndef TIVORNA_VERSION
#error "TIVORNA_VERSION must give the version"
#endif

namespace {

// What --help and --version print counts as written only once it is flushed: a full disk or a
// closed pipe is a failed write. errno is cleared before the printing, not here: a text longer
// than the stream's buffer meets the failure while it is printed, and the flush then only sees
// the stream's error flag.
tivorna::exit_status flushed(const char* what) {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return tivorna::exit_ok;
  std::fprintf(stderr, "tivorna: cannot write the %s: %s\n", what,
               std::strerror(errno != 0 ? errno : EIO));
  return tivorna::exit_output_failed;
}

int run(int argc, char** argv) {
  using namespace tivorna;
  const command c = parse_command_line(argc, argv);
  switch (c.kind) {
    case command_kind::usage:
      std::cout << usage_line << std::endl;
      return exit_usage;
    case command_kind::help:
      errno = 0;
      std::fputs(help_text().c_str(), stdout);
      return flushed("help");
    case command_kind::version:
      errno = 0;
      std::printf("tivorna %s\n", TIVORNA_VERSION);
      return flushed("version");
    case command_kind::refused:
      std::fprintf(stderr, "tivorna: %s (see tivorna --help)\n", c.error.c_str());
      return exit_usage;
    case command_kind::batch:
      return run_batch(c);
    case command_kind::convert:
      return run_single_conversion(c);
    case command_kind::simulate:
      return run_pool(c);
    case command_kind::measure:
      return run_measure(c);
  }
  return exit_usage;
}

}  // namespace

// What the conversions do not catch themselves (a list, the options, the batch's own state):
// every lack of memory ends as the conversions' does.
int main(int argc, char** argv) {
  tivorna::open_standard_descriptors();
  // A reader gone from an output pipe makes the write fail (status 3, with a message), rather
  // than ending the process by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("tivorna: not enough memory\n", stderr);
    return tivorna::exit_too_large;
  }
}
