// The report: what each conversion got, one tab-separated line each, for users to keep beside
// the files they made.
#ifndef TIVORNA_CONVERT_REPORT_FILE_H
#define TIVORNA_CONVERT_REPORT_FILE_H

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/convert_files.h"

namespace tivorna {

struct report_line {
  std::string output;
  double scale = 0;              // the factor from the convolution to the 16-bit samples
  double noise_gain = 0;         // g, 0 without a noise
  std::optional<double> snr_db;  // the ratio used; none without a noise
  std::size_t noise_offset = 0;  // in samples of the noise
  double level_lowered_db = 0;   // 0 when the level rule kept its level
  std::size_t direct_path = 0;   // the response's direct path, as an index
  std::string speech;
  std::string response;
  std::string noise;  // empty without one
  std::string early;  // the early target written, empty without one
  // The room drawn, where the response was sim:.
  std::optional<simulation_report> simulated;
  // With --measures: the response's t60_s, drr_db and c50_db fields, each channel's value
  // joined by ',' (all empty where the response could not be measured).
  std::optional<std::array<std::string, 3>> measures;
};

// Which columns a report holds beyond the first eleven, the same for every line of a run.
struct report_columns {
  // t60_s, drr_db and c50_db of the response each output was made with (--measures), first.
  bool measures = false;
  // room_size, source, mics, beta, images and sim_method: where the recipe has room ranges
  // (a response of sim: somewhere), each line's own or empty.
  bool simulated = false;
};

// The columns for a run of this recipe.
report_columns report_columns_of(const conversion_recipe& recipe);

// The lines of a batch, gathered from every job and given back in the list's order.
class report_lines {
 public:
  void add(int list_line, report_line line);
  std::vector<report_line> in_list_order();

 private:
  std::mutex mutex_;
  std::vector<std::pair<int, report_line>> lines_;
};

// The line of a conversion that was written.
report_line line_of(const file_request& request, const file_report& converted);

// The header line and one line per conversion, in the order given: numbers in the shortest form
// that reads back as the same double (17 significant digits at most), an absent value as an
// empty field. Paths are written as given; one holding a tab or a line end cannot be reported.
std::string report_text(const std::vector<report_line>& lines, report_columns columns = {});

// True when the path can stand in a report's field.
bool reportable_path(const std::string& path);

// Writes text where path leads, as write_report_where_it_leads does (batch/report_place.h): a
// regular file under a temporary name beside it, renamed there, so that a report that exists is
// whole. The file takes the mode given, else new_file_mode() (an existing one keeps its bits).
// Returns 0 or the errno of the failure.
int write_report(const std::string& path, const std::string& text, unsigned mode);
int write_report(const std::string& path, const std::string& text);

}  // namespace tivorna

#endif
