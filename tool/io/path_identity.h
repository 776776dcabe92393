// When two paths name one file: by the path itself, made absolute with its folders resolved,
// and, for files that exist, by the file they reach (hard links, symbolic links).
#ifndef TIVORNA_IO_PATH_IDENTITY_H
#define TIVORNA_IO_PATH_IDENTITY_H

#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tivorna {

struct file_identity {
  dev_t device = 0;
  ino_t inode = 0;
  auto operator<=>(const file_identity&) const = default;
};

// The file a path reaches, following links; none when nothing is there.
std::optional<file_identity> identity_of(const std::string& path);

// A path made comparable: the folder it names a file in, resolved (an index among the folders
// a path_keys has met), and the file's name there.
struct path_key {
  std::uint32_t folder = 0;
  std::string_view name;  // into the path given, or into names the path_keys keeps
  auto operator<=>(const path_key&) const = default;
};

// Paths made comparable: absolute (from the current folder when this was made), with every
// folder that exists resolved through its links, and "." and ".." then removed; the last name
// stays as written (the file need not exist yet), unless follow_link is given and it is a
// symbolic link (one that leads nowhere, say), which is then followed to where it points. Each
// folder is resolved once and held once, which counts for lists of a million lines. A key's
// name may view the path given, which must outlive it.
class path_keys {
 public:
  path_keys();
  path_key key(const std::string& path, bool follow_link = false);

 private:
  std::uint32_t resolved_folder(const std::string& folder);
  std::uint32_t folder_index(std::string resolved);
  path_key key_of_resolved(const std::string& resolved);

  std::string current_folder_;
  std::unordered_map<std::string, std::uint32_t> folders_;   // as written, to its index
  std::unordered_map<std::string, std::uint32_t> resolved_;  // resolved, to its index
  std::deque<std::string> kept_names_;  // names not within the paths given; never moved
};

}  // namespace tivorna

#endif
