// The measure table as the command line will give it, for timing and for the Python module's
// test: measure_driver [--rate HZ] RESPONSE... writes the table to standard output and each
// response it could not read to standard error; status 2 for a refusal, 1 for a response not
// read, 0 otherwise.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "convert/measure_table.h"

int main(int argc, char** argv) {
  int rate = 0;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--rate") == 0) {
    rate = std::atoi(argv[2]);
    first = 3;
  }
  const std::vector<std::string> paths(argv + first, argv + argc);
  std::ios::sync_with_stdio(false);
  const tivorna::measure_outcome outcome = tivorna::measure_responses(paths, rate, std::cout);
  std::cout.flush();
  if (outcome.refusal) {
    std::cerr << "measure_driver: " << *outcome.refusal << '\n';
    return 2;
  }
  for (const tivorna::failure& f : outcome.failures)
    std::cerr << "measure_driver: " << tivorna::describe_measure_failure(f) << '\n';
  if (!std::cout) return 3;
  return outcome.failures.empty() ? 0 : 1;
}
