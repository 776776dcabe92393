/*
 * Compares files by device and inode when both exist, and otherwise by resolved path, so a file
 * not yet created can be matched too.
 */
#include "io/same_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace tivorna {

bool same_file(const char* a, const char* b) {
  struct stat sa {};
  struct stat sb {};
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool names_same_file(const std::string& a, const std::string& b) {
  if (same_file(a.c_str(), b.c_str())) return true;
  std::error_code error;
  const auto path_a = std::filesystem::weakly_canonical(std::filesystem::absolute(a, error), error);
  // With no resolved path to compare, only identical spelling counts.
  if (error) return a == b;
  const auto path_b = std::filesystem::weakly_canonical(std::filesystem::absolute(b, error), error);
  return error ? a == b : path_a == path_b;
}

}  // namespace tivorna
