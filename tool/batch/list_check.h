// Everything about a batch list that can be known before any file is touched.
#ifndef TIVORNA_BATCH_LIST_CHECK_H
#define TIVORNA_BATCH_LIST_CHECK_H

#include <optional>
#include <string>
#include <vector>

#include "batch/batch_list.h"
#include "batch/batch_request.h"

namespace tivorna {

struct conversion_line {
  int number = 0;  // the line's number in the list
  std::string speech;
  std::string response;
  std::string output;
  // The line's noise, SNR and early target: its own fields, else the base request's; empty
  // where neither gives one.
  recipe_overrides recipe;
  // The response field as written where it drew the response (see file_request); else empty.
  std::string response_field;
};

struct list_problem {
  int number = 0;  // 0: the list as a whole
  std::string text;
};

struct checked_list {
  std::vector<conversion_line> conversions;  // every line, in order, when there is no problem
  std::vector<list_problem> problems;        // ordered by line
};

// Each line needs three fields, none of them empty, and an output name the tool can write (an
// audio output from two raw inputs needs base.rate to be nonzero). Three more may follow: a
// noise, its SNR and an early target, each taking base's recipe's where empty or missing; a
// line's noise needs an SNR, and an SNR a noise; a noise offset given needs a noise on some
// line. No two lines may name one output (or early target) and no output may be an input of any
// line, the list itself or the report: paths are compared as path_keys makes them, and by the
// file they reach where it exists. The lines are taken over: their fields become the conversions'.
checked_list check_list(std::vector<list_line> lines, const std::string& list_path,
                        const file_request& base = {});

}  // namespace tivorna

#endif
