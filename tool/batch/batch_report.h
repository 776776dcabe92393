// A batch's report as the batch goes: the rows of the lines it converts, and, when it resumes
// (--skip-existing), the rows the report already held for the lines it skips. It is written at
// the end and at a stop by a signal alike, so whatever a batch converted is in its report.
#ifndef TIVORNA_BATCH_BATCH_REPORT_H
#define TIVORNA_BATCH_BATCH_REPORT_H

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "convert/report_file.h"

namespace tivorna {

class batch_report {
 public:
  // resumed: the rows a report at path already holds (under this header) are read back, to be
  // kept for the lines skipped; otherwise the report is made anew.
  // measures: the rows carry the columns of --measures, and so does the header.
  batch_report(std::string path, bool resumed, bool measures = false);
  batch_report(const batch_report&) = delete;
  batch_report& operator=(const batch_report&) = delete;

  const std::string& path() const { return path_; }

  // Held from a line's outputs' rename into place to its row's addition, so that a stop, which
  // takes it before writing, sees the row of every output renamed.
  std::unique_lock<std::mutex> rows_held() { return std::unique_lock<std::mutex>(rows_mutex_); }

  // A converted line's row; the caller holds rows_held().
  void add(int list_line, const report_line& row);
  // The same, taking rows_held() itself.
  void add_held(int list_line, const report_line& row);

  // A skipped line keeps the row the report held for its output, if it held one.
  void keep_skipped(int list_line, const std::string& output);

  // The header and every row, in the list's order. Returns 0 or the errno of the failure. May be
  // called from any thread, and again: one write at a time.
  int write();

 private:
  std::string path_;
  bool measures_ = false;
  std::map<std::string, std::string> earlier_rows_;  // output -> its row, as read back
  std::mutex rows_mutex_;
  std::vector<std::pair<int, std::string>> rows_;  // list line, row with its line end
  std::mutex write_mutex_;
};

}  // namespace tivorna

#endif
