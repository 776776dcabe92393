// Everything about a batch list that can be known before any file is touched.
#ifndef TIVORNA_BATCH_LIST_CHECK_H
#define TIVORNA_BATCH_LIST_CHECK_H

#include <string>
#include <vector>

#include "batch/batch_list.h"

namespace tivorna {

struct conversion_line {
  int number = 0;  // the line's number in the list
  std::string speech;
  std::string response;
  std::string output;
};

struct list_problem {
  int number = 0;
  std::string text;
};

struct checked_list {
  std::vector<conversion_line> conversions;  // every line, in order, when there is no problem
  std::vector<list_problem> problems;        // ordered by line
};

// Each line needs exactly three fields, none of them empty, and an output name the tool can
// write (an audio output from two raw inputs needs rate, the --rate given, to be nonzero). No
// two lines may name one output and no output may be an input of any line, or the list itself:
// paths are compared as path_keys makes them, and by the file they reach where it exists.
checked_list check_list(const std::vector<list_line>& lines, const std::string& list_path,
                        int rate);

}  // namespace tivorna

#endif
