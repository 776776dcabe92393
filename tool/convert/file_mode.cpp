#include "convert/file_mode.h"

#include <sys/stat.h>

#include <cstdio>

namespace tivorna {

namespace {

// The mask is read where the system shows it: setting it to read it back would, for that
// moment, give the files other threads of the process create (the Python module's) no mask.
mode_t process_umask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

mode_t new_file_mode() { return 0666 & ~process_umask(); }

}  // namespace tivorna
