#include "path_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace tivorna {

namespace fs = std::filesystem;

std::optional<file_identity> identity_of(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return file_identity{st.st_dev, st.st_ino};
}

std::string path_keys::resolved_folder(const std::string& folder) {
  if (const auto it = folders_.find(folder); it != folders_.end()) return it->second;
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(folder, error);
  if (error) resolved = fs::path(folder).lexically_normal();
  return folders_[folder] = resolved.string();
}

std::string path_keys::key(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  absolute = absolute.lexically_normal();
  const fs::path name = absolute.filename();
  if (name.empty() || name == "." || name == "..") return resolved_folder(absolute.string());
  return (fs::path(resolved_folder(absolute.parent_path().string())) / name).string();
}

}  // namespace tivorna
