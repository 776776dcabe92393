// tivorna: convolves clean speech with a room's impulse response. Parses, dispatches, exits.
#include <cstdio>
#include <iostream>

#include "batch.h"
#include "command_line.h"
#include "exit_status.h"
#include "help.h"
#include "single_conversion.h"
#include "standard_descriptors.h"

#ifndef TIVORNA_VERSION
#error "TIVORNA_VERSION must give the version"
#endif

int main(int argc, char** argv) {
  using namespace tivorna;
  open_standard_descriptors();
  const command c = parse_command_line(argc, argv);
  switch (c.kind) {
    case command_kind::usage:
      std::cout << usage_line << std::endl;
      return exit_usage;
    case command_kind::help:
      std::fputs(help_text(), stdout);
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
