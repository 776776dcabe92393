// The list a batch converts: one conversion a line, its fields separated by tabs.
#ifndef TIVORNA_BATCH_BATCH_LIST_H
#define TIVORNA_BATCH_BATCH_LIST_H

#include <string>
#include <string_view>
#include <vector>

#include "io/list_lines.h"

namespace tivorna {

// A line that names a conversion, as written: neither blank nor a comment.
struct list_line {
  int number = 0;  // counted from 1 over every line of the list, blank and comment lines too
  std::vector<std::string> fields;
};

// The whole list, from the file at path or, for "-", from standard input.
list_text read_list(const std::string& path);

// Every line of the list that names a conversion, as listed_lines splits them (a byte-order
// mark skipped, CRLF taken as a line end, blank and '#' lines passed over, fields at tabs).
std::vector<list_line> conversion_lines(std::string_view text);

}  // namespace tivorna

#endif
