/*
 * Gathers rows under a lock, in whatever order they come, then sorts and joins them for
 * write_report.
 */
#include "batch/noise_rows.h"

#include <algorithm>

#include "convert/report_file.h"
#include "scenes/noise_report.h"

namespace tivorna {

void noise_rows::add(int list_line, std::string rows) {
  const std::lock_guard<std::mutex> lock(mutex_);
  rows_.emplace_back(list_line, std::move(rows));
}

int noise_rows::write(const std::string& path) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Stable, so that rows added under the same line number keep the order they came in.
  std::stable_sort(rows_.begin(), rows_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text(noise_report_header());
  for (const auto& [line, rows] : rows_) text += rows;
  return write_report(path, text);
}

}  // namespace tivorna
