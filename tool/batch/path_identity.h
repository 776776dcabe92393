// When two paths name one file: by the path itself, made absolute with its folders resolved,
// and, for files that exist, by the file they reach (hard links, symbolic links).
#ifndef TIVORNA_BATCH_PATH_IDENTITY_H
#define TIVORNA_BATCH_PATH_IDENTITY_H

#include <sys/types.h>

#include <compare>
#include <optional>
#include <string>
#include <unordered_map>

namespace tivorna {

struct file_identity {
  dev_t device = 0;
  ino_t inode = 0;
  auto operator<=>(const file_identity&) const = default;
};

// The file a path reaches, following links; none when nothing is there.
std::optional<file_identity> identity_of(const std::string& path);

// Paths made comparable: absolute (from the current folder when this was made), with every
// folder that exists resolved through its links, and "." and ".." then removed; the last name
// stays as written (the file need not exist yet), unless follow_link is given and it is a
// symbolic link (one that leads nowhere, say), which is then followed to where it points. Each
// folder is resolved once, which counts for lists of many thousands of lines.
class path_keys {
 public:
  path_keys();
  std::string key(const std::string& path, bool follow_link = false);

 private:
  std::string resolved_folder(const std::string& folder);

  std::string current_folder_;
  std::unordered_map<std::string, std::string> folders_;
};

}  // namespace tivorna

#endif
