// A text's lines, for the tests that read the tool's tables and reports.
#ifndef TIVORNA_TESTS_SUPPORT_TEXT_LINES_H
#define TIVORNA_TESTS_SUPPORT_TEXT_LINES_H

#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// Each line of text without its line end; a last line without one counts too.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace test_support

#endif
