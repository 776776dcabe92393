/*
 * Keeps each row as finished text beside its list line number. Rows are added under rows_mutex_ in
 * whatever order lines finish, and write() sorts them by number and puts the header in front. Rows
 * read back from an earlier report change only in the constructor, so they are looked up without
 * the lock.
 */
#include "batch/batch_report.h"

#include <algorithm>
#include <fstream>

namespace tivorna {

namespace {

std::string header_text(bool measures) { return report_text({}, measures); }

std::string row_text(const report_line& row, bool measures) {
  // The header comes first in report_text's result, so cutting off its length leaves the row.
  return report_text({row}, measures).substr(header_text(measures).size());
}

// The rows of a report this version wrote (its header first), by their output; a later row of
// one output takes the place of an earlier one.
std::map<std::string, std::string> rows_by_output(const std::string& path, bool measures) {
  std::map<std::string, std::string> rows;
  std::ifstream file(path, std::ios::binary);
  std::string line;
  // getline drops the line end, so it is put back to compare. A missing file or another header,
  // such as one with other columns, gives no rows.
  if (!std::getline(file, line) || line + '\n' != header_text(measures)) return rows;
  while (std::getline(file, line))
    if (!line.empty()) rows[line.substr(0, line.find('\t'))] = line + '\n';
  return rows;
}

}  // namespace

batch_report::batch_report(std::string path, bool resumed, bool measures)
    : path_(std::move(path)), measures_(measures) {
  if (resumed) earlier_rows_ = rows_by_output(path_, measures_);
}

void batch_report::add(int list_line, const report_line& row) {
  rows_.emplace_back(list_line, row_text(row, measures_));
}

void batch_report::add_held(int list_line, const report_line& row) {
  const std::lock_guard<std::mutex> lock(rows_mutex_);
  add(list_line, row);
}

void batch_report::keep_skipped(int list_line, const std::string& output) {
  const auto earlier = earlier_rows_.find(output);
  if (earlier == earlier_rows_.end()) return;
  const std::lock_guard<std::mutex> lock(rows_mutex_);
  rows_.emplace_back(list_line, earlier->second);
}

int batch_report::write() {
  const std::lock_guard<std::mutex> one_write(write_mutex_);
  std::vector<std::pair<int, std::string>> rows;
  {
    const std::lock_guard<std::mutex> lock(rows_mutex_);
    // Copied, so that lines can go on adding rows during the sort and the write.
    rows = rows_;
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text = header_text(measures_);
  for (const auto& [line, row] : rows) text += row;
  return write_report(path_, text);
}

}  // namespace tivorna
