// tivorna: convolves clean speech with a room's impulse response. Parses, dispatches, exits.
#include <cstdio>
#include <iostream>

#include "cli/batch_command.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/help.h"
#include "cli/single_conversion.h"

#ifndef TIVORNA_VERSION
#error "TIVORNA_VERSION must give the version"
#endif

int main(int argc, char** argv) {
  using namespace tivorna;
  const command c = parse_command_line(argc, argv);
  switch (c.kind) {
    case command_kind::usage:
      std::cout << usage_line << std::endl;
      return exit_usage;
    case command_kind::help:
      std::fputs(help_text().c_str(), stdout);
      return exit_ok;
    case command_kind::version:
      std::printf("tivorna %s\n", TIVORNA_VERSION);
      return exit_ok;
    case command_kind::refused:
      std::fprintf(stderr, "tivorna: %s (see tivorna --help)\n", c.error.c_str());
      return exit_usage;
    case command_kind::batch:
      return run_batch(c);
    case command_kind::convert:
      return run_single_conversion(c);
  }
  return exit_usage;
}
