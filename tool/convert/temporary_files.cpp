/*
 * Creates, publishes and drops temporary files under one mutex, with live_ holding the path of
 * each one not yet finished. A file goes from create_beside to commit or discard, and both end in
 * forget. Once remove_all has set stopped_, creating and committing give ECANCELED, and a file's
 * owner still calls discard to close its descriptor.
 */
#include "convert/temporary_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tivorna {

namespace {

// Names of at most 255 bytes: a long output name is cut in its temporary one.
constexpr std::size_t longest_kept_name = 200;

// The folder is destination's own, since rename can't cross file systems. "out/a.wav" gives
// "out/.a.wav.tivorna-XXXXXX".
std::string temporary_pattern(const std::string& destination) {
  const std::size_t slash = destination.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : destination.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
  return folder + "." + name.substr(0, longest_kept_name) + ".tivorna-XXXXXX";
}

}  // namespace

temporary_file temporary_files::create_beside(const std::string& destination) {
  temporary_file file;
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_) {
    file.error = ECANCELED;
    return file;
  }
  std::string pattern = temporary_pattern(destination);
  const int descriptor = mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) {
    file.error = errno;
    return file;
  }
  file.path = pattern;
  file.descriptor = descriptor;
  live_.insert(file.path);
  return file;
}

// The caller holds mutex_, as live_ is changed here.
void temporary_files::forget(temporary_file& file) {
  live_.erase(file.path);
  if (file.descriptor >= 0) close(file.descriptor);
  file.descriptor = -1;
  file.path.clear();
}

int temporary_files::commit(temporary_file& file, const std::string& destination, mode_t mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_) return ECANCELED;
  int error = 0;
  if (fchmod(file.descriptor, mode) != 0 ||
      std::rename(file.path.c_str(), destination.c_str()) != 0)
    error = errno;
  if (error != 0) unlink(file.path.c_str());
  forget(file);
  return error;
}

void temporary_files::discard(temporary_file& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file.path.empty()) return;
  // After remove_all the name is already unlinked and could by now be another file's, so only the
  // descriptor is closed.
  if (!stopped_) unlink(file.path.c_str());
  forget(file);
}

void temporary_files::remove_all() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  for (const std::string& path : live_) unlink(path.c_str());
  live_.clear();
}

}  // namespace tivorna
