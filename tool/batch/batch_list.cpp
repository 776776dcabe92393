/*
 * Reads the list as one text and copies the fields split from it into strings, so the lines
 * returned do not need the text afterwards.
 */
#include "batch/batch_list.h"

#include <cstdio>

namespace tivorna {

list_text read_list(const std::string& path) {
  if (path == "-") return read_list_text(stdin);
  return read_list_file(path);
}

std::vector<list_line> conversion_lines(std::string_view text) {
  std::vector<list_line> lines;
  for (const listed_line& line : listed_lines(text))
    lines.push_back(
        {line.number, std::vector<std::string>(line.fields.begin(), line.fields.end())});
  return lines;
}

}  // namespace tivorna
