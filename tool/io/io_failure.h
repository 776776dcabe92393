// How every function of io says it failed: the system's errno where it gave one, else the words
// of the library that failed (libsndfile's, as sf_strerror gives them) or of the check that
// refused the file. The front ends make the messages around it.
#ifndef TIVORNA_IO_IO_FAILURE_H
#define TIVORNA_IO_IO_FAILURE_H

#include <optional>
#include <string>

namespace tivorna {

struct io_failure {
  int error = 0;       // errno; 0 where the detail says it all
  std::string detail;  // empty where errno says it all
};

// Nothing, or what failed.
using io_status = std::optional<io_failure>;

inline io_failure system_failure(int error) { return {error, {}}; }
inline io_failure library_failure(std::string detail) { return {0, std::move(detail)}; }

}  // namespace tivorna

#endif
