/*
 * Turns paths into keys that can be compared as strings, and looks up the device and inode a path
 * reaches. A key is made absolute, tidied lexically if needed, then its folder is resolved through
 * a cache and the name put back. The cache changes without a lock, so one path_keys serves one
 * thread at a time.
 */
#include "batch/path_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace tivorna {

namespace fs = std::filesystem;

namespace {

// Whether the path holds "//", "." or ".." as a part: only then is its lexical form worked out
// (parsing every path of a long list into parts costs more than everything else done to it).
bool needs_normal_form(const std::string& path) {
  if (path.find("//") != std::string::npos) return true;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::size_t length = end - start;
    // Only the first length characters of ".." are compared, so 1 tests for "." and 2 for "..";
    // "..b" has length 3 and doesn't count.
    if ((length == 1 || length == 2) && path.compare(start, length, "..", length) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<file_identity> identity_of(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return file_identity{st.st_dev, st.st_ino};
}

path_keys::path_keys() {
  std::error_code error;
  current_folder_ = fs::current_path(error).string();
}

std::string path_keys::resolved_folder(const std::string& folder) {
  if (const auto it = folders_.find(folder); it != folders_.end()) return it->second;
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(folder, error);
  if (error) resolved = fs::path(folder).lexically_normal();
  // The lexical fallback is cached too, so later keys in that folder agree.
  return folders_[folder] = resolved.string();
}

std::string path_keys::key(const std::string& path) {
  std::string absolute = !path.empty() && path.front() == '/' ? path : current_folder_ + "/" + path;
  if (needs_normal_form(absolute)) absolute = fs::path(absolute).lexically_normal().string();
  const std::size_t slash = absolute.find_last_of('/');
  const std::string name = absolute.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return resolved_folder(absolute);
  // For "/a.wav" slash is 0 and the substring would be empty, so the root is named outright.
  const std::string folder = slash == 0 ? "/" : absolute.substr(0, slash);
  const std::string resolved = resolved_folder(folder);
  return resolved.back() == '/' ? resolved + name : resolved + "/" + name;
}

}  // namespace tivorna
