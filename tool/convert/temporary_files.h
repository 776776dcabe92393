// Outputs written under a temporary name beside their place and renamed into it when complete,
// so that an output that exists is whole. Every temporary file is known here, so that all can
// be removed at once when the batch is stopped.
#ifndef TIVORNA_CONVERT_TEMPORARY_FILES_H
#define TIVORNA_CONVERT_TEMPORARY_FILES_H

#include <sys/types.h>

#include <mutex>
#include <set>
#include <string>

namespace tivorna {

struct temporary_file {
  std::string path;     // ".NAME.tivorna-XXXXXX" in the output's folder
  int descriptor = -1;  // the file is written through it, never by its name
  int error = 0;        // errno when it could not be created; path is then empty
};

class temporary_files {
 public:
  temporary_files() = default;
  temporary_files(const temporary_files&) = delete;
  temporary_files& operator=(const temporary_files&) = delete;

  // A new, empty file of our own (created exclusively, never one that was there) beside
  // destination. It is written through its descriptor: were it removed meanwhile by
  // remove_all, writing by its name would make a new file there.
  temporary_file create_beside(const std::string& destination);

  // Gives the file mode and renames it to destination. Returns 0, or the errno of the failure,
  // or ECANCELED once remove_all has run; after a failure the file is removed.
  int commit(temporary_file& file, const std::string& destination, mode_t mode);

  // Removes the file (a conversion that failed).
  void discard(temporary_file& file);

  // Removes every file not yet committed or discarded; from then on nothing is created or
  // committed. Safe to call from any thread, while others create, commit and discard.
  void remove_all();

 private:
  void forget(temporary_file& file);

  std::mutex mutex_;
  std::set<std::string> live_;
  bool stopped_ = false;
};

}  // namespace tivorna

#endif
