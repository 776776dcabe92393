// A batch's noise report (--noise-report): each converted line's noises, written in the list's
// order at the end of the batch.
#ifndef TIVORNA_BATCH_NOISE_ROWS_H
#define TIVORNA_BATCH_NOISE_ROWS_H

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tivorna {

class noise_rows {
 public:
  // rows: the line's lines of the noise report, each with its line end.
  void add(int list_line, std::string rows);
  // The header and every line's rows in the list's order, written as a report is; 0 or the errno.
  int write(const std::string& path);

 private:
  std::mutex mutex_;
  std::vector<std::pair<int, std::string>> rows_;
};

}  // namespace tivorna

#endif
