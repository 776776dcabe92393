#include "io/path_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace tivorna {

namespace fs = std::filesystem;

namespace {

// A symbolic link is followed this many times at most, as the system does.
constexpr int most_links_followed = 40;

// Where the symbolic link at path points, made absolute from its folder; none when path is no
// link.
std::optional<std::string> link_target(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  std::error_code error;
  const fs::path target = fs::read_symlink(path, error);
  if (error) return std::nullopt;
  if (target.is_absolute()) return target.string();
  return (fs::path(path).parent_path() / target).string();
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

// A folder resolved only in part ends in "/" where ".." fell on a folder that isn't there
// ("a/missing/.." is "a/"): it is the same folder as without.
std::uint32_t path_keys::folder_index(std::string resolved) {
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  const auto [it, added] = resolved_.try_emplace(std::move(resolved), resolved_.size());
  return it->second;
}

std::uint32_t path_keys::resolved_folder(const std::string& folder) {
  if (const auto it = folders_.find(folder); it != folders_.end()) return it->second;
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(folder, error);
  if (error) resolved = fs::path(folder).lexically_normal();
  return folders_[folder] = folder_index(resolved.string());
}

// A folder named as a file ("a/b/.", "a/.."): the key of the file it is in its parent.
path_key path_keys::key_of_resolved(const std::string& resolved) {
  std::string path = resolved;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || path == "/") return {folder_index(path), {}};
  kept_names_.push_back(path.substr(slash + 1));
  return {folder_index(slash == 0 ? "/" : path.substr(0, slash)), kept_names_.back()};
}

// The folder is resolved before any "." or ".." is taken away: after a linked folder, ".."
// leads to the link target's parent, as the system resolves it.
path_key path_keys::key(const std::string& path, bool follow_link) {
  std::string absolute = !path.empty() && path.front() == '/' ? path : current_folder_ + "/" + path;
  bool followed_any = false;
  for (int followed = 0; follow_link && followed < most_links_followed; ++followed) {
    const std::optional<std::string> target = link_target(absolute);
    if (!target) break;
    absolute = *target;
    followed_any = true;
  }
  const std::size_t slash = absolute.find_last_of('/');
  const std::string_view name = std::string_view(absolute).substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error) resolved = fs::path(absolute).lexically_normal();
    return key_of_resolved(resolved.string());
  }
  const std::uint32_t folder = resolved_folder(slash == 0 ? "/" : absolute.substr(0, slash));
  if (followed_any) {
    kept_names_.emplace_back(name);
    return {folder, kept_names_.back()};
  }
  // Without a link followed, the name is the end of the path as given.
  return {folder, std::string_view(path).substr(path.size() - name.size())};
}

}  // namespace tivorna
