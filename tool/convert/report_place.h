// Where a report goes: the rules the outputs follow, for the file that records them.
#ifndef TIVORNA_BATCH_REPORT_PLACE_H
#define TIVORNA_BATCH_REPORT_PLACE_H

#include <optional>
#include <string>

namespace tivorna {

// True when the report would replace the list the batch reads ("-": the file behind standard
// input, by whatever name), by its path or by the file it reaches.
bool report_is_the_list(const std::string& report, const std::string& list);

// Where the report's path leads: through its symbolic links, to the file they name at last,
// whether or not it exists yet (the outputs are written before the report is).
std::string report_destination(const std::string& path);

// Writes text where the report's path leads, as an output is written: through a symbolic link
// the file it names is replaced; a device or a pipe (/dev/null) is written as it is; an
// existing file keeps its permission bits (or takes mode, where one is given); anything else is
// written under a temporary name beside its place and renamed there, so that a report that
// exists is whole. A new file takes mode, else new_file_mode(). Returns 0 or the errno of the
// failure.
int write_report_where_it_leads(const std::string& path, const std::string& text,
                                std::optional<unsigned> mode);

}  // namespace tivorna

#endif
