/*
 * Stores a report according to what its path leads to. A symbolic link is looked through first;
 * then a directory is refused, a device or pipe is written directly, and a regular or new file is
 * written under a temporary name and renamed into place. Failures come back as errno values, 0
 * meaning success.
 */
#include "convert/report_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "convert/file_mode.h"
#include "convert/temporary_files.h"
#include "io/same_file.h"

namespace tivorna {

namespace {

// The file a symbolic link names, else the path as written.
std::string destination_of(const std::string& path) {
  struct stat st {};
  // A path that cannot be examined is kept as written, so a new report gets the name it was given.
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::error_code error;
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
  return error ? path : target.string();
}

int write_all(int descriptor, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // One write may take only part of the text: if 4 of 10 bytes go out, the next call starts at
    // byte 4 with 6 left. An interrupted call is repeated.
    const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

// A device or a pipe: opened and written, never replaced.
int write_in_place(const std::string& path, const std::string& text) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) return errno;
  int error = write_all(descriptor, text);
  // Closing can be the first to tell of a failed write, but an earlier error is the one kept.
  if (::close(descriptor) != 0 && error == 0) error = errno;
  return error;
}

int write_by_rename(const std::string& path, const std::string& text, mode_t mode) {
  temporary_files temporaries;
  // Beside the destination, because a rename cannot cross file systems.
  temporary_file file = temporaries.create_beside(path);
  if (file.path.empty()) return file.error;
  int error = write_all(file.descriptor, text);
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (error == 0 && ::fsync(file.descriptor) != 0) error = errno;
  if (error != 0) {
    temporaries.discard(file);
    return error;
  }
  return temporaries.commit(file, path, mode);
}

}  // namespace

std::string report_destination(const std::string& path) {
  std::filesystem::path at = path;
  std::error_code error;
  // Follows one link at a time, at most 40, so a ring of links ends too. A relative target counts
  // from the link's own folder: /a/r naming b/x leads to /a/b/x.
  for (int followed = 0; followed < 40 && std::filesystem::is_symlink(at, error); ++followed) {
    const std::filesystem::path target = std::filesystem::read_symlink(at, error);
    if (error) break;
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return at.string();
}

bool report_is_the_list(const std::string& report, const std::string& list) {
  if (list != "-") return names_same_file(report, list);
  // A list of "-" has no path to compare, so the device and inode of standard input are used; this
  // recognises a file redirected into it.
  struct stat input {};
  struct stat named {};
  return fstat(STDIN_FILENO, &input) == 0 && stat(report.c_str(), &named) == 0 &&
         input.st_dev == named.st_dev && input.st_ino == named.st_ino;
}

int write_report_where_it_leads(const std::string& path, const std::string& text,
                                std::optional<unsigned> mode) {
  const std::string place = destination_of(path);
  struct stat existing {};
  if (stat(place.c_str(), &existing) != 0)
    return write_by_rename(place, text, mode_t(mode.value_or(new_file_mode())));
  if (S_ISDIR(existing.st_mode)) return EISDIR;
  if (!S_ISREG(existing.st_mode)) return write_in_place(place, text);
  // As a replaced output: its permission bits, never a set-user-ID or set-group-ID bit; one the
  // process may not write is refused, as a single run could not open it.
  if (faccessat(AT_FDCWD, place.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  // The mask keeps only the permission bits: 04755 becomes 0755.
  return write_by_rename(place, text, mode ? mode_t(*mode) : existing.st_mode & 0777);
}

}  // namespace tivorna
