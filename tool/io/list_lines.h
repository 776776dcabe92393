// The lines of a list file, as every list of this tool is written: one item a line, its fields
// separated by tabs, blank lines and '#' comments skipped.
#ifndef TIVORNA_IO_LIST_LINES_H
#define TIVORNA_IO_LIST_LINES_H

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tivorna {

struct list_text {
  std::string text;
  int error = 0;  // errno when the list could not be read
};

// The whole of what stream holds, or the errno of a failed read (EIO where none was set).
list_text read_list_text(std::FILE* stream);

// The whole file at path (the path as it is: "-" is a file of that name).
list_text read_list_file(const std::string& path);

// A line that names an item: neither blank (nothing but spaces and tabs) nor begun with '#'.
struct listed_line {
  int number = 0;  // counted from 1 over every line of the list, blank and comment lines too
  std::vector<std::string_view> fields;  // views into the text, split at each tab
};

// Every such line of text, in order. A byte-order mark at the start is skipped (some editors
// write one at the start of a UTF-8 file, and it is no field's), and a line may end in "\r\n"
// as well as "\n": the "\r" is not part of the last field.
std::vector<listed_line> listed_lines(std::string_view text);

}  // namespace tivorna

#endif
