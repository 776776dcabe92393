// The list a batch converts: one conversion a line, its fields separated by tabs.
#ifndef TIVORNA_BATCH_BATCH_LIST_H
#define TIVORNA_BATCH_BATCH_LIST_H

#include <string>
#include <string_view>
#include <vector>

namespace tivorna {

// A line that names a conversion, as written: neither blank nor a comment.
struct list_line {
  int number = 0;  // counted from 1 over every line of the list, blank and comment lines too
  std::vector<std::string> fields;
};

struct list_text {
  std::string text;
  int error = 0;  // errno when the list could not be read
};

// The whole list, from the file at path or, for "-", from standard input.
list_text read_list(const std::string& path);

// Every line that is neither blank (nothing but spaces and tabs) nor begins with '#', split at
// each tab. A line may end in "\r\n" as well as "\n"; the "\r" is not part of the last field.
std::vector<list_line> conversion_lines(std::string_view text);

}  // namespace tivorna

#endif
