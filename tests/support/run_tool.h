// Runs the built tool as a user would and collects what it says.
#ifndef TIVORNA_TESTS_SUPPORT_RUN_TOOL_H
#define TIVORNA_TESTS_SUPPORT_RUN_TOOL_H

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct tool_run {
  int status = -1;  // the exit status, or -1 when the tool did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;  // standard output
  std::string err;  // standard error
};

struct run_options {
  std::string input;                    // fed to standard input
  unsigned long long memory_limit = 0;  // address-space limit in bytes, 0 for none
  // Sends signal to the tool once a file appears at signal_when_exists (0: never).
  int signal = 0;
  std::string signal_when_exists{};
  // Runs the tool through this command (found on PATH), given the tool and its arguments.
  std::vector<std::string> run_through{};
  // Set in the tool's environment, "NAME=value"; a bare "NAME" is removed from it.
  std::vector<std::string> environment{};
};

tool_run run_tool(const std::vector<std::string>& args, const run_options& options = {});

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
std::string sample_bytes(const std::vector<std::int16_t>& samples);
std::vector<std::int16_t> samples_of(const std::string& bytes);

}  // namespace test_support

#endif
