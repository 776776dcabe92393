/*
 * Builds the list of batch-only option names from the table, leaving out --batch itself and rows
 * that share another's manual entry.
 */
#include "cli/option_table.h"

namespace tivorna {

std::string batch_only_options() {
  std::vector<std::string_view> names;
  for (const option_row& row : option_table)
    if (row.group == option_group::batch && row.parse != option_parsers::batch &&
        !row.manual.empty())
      names.push_back(row.name);
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // With three names the second is preceded by a comma and the last by " and ", and a single
    // name gets neither.
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace tivorna
