#include "convert/plan_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "spectral/plan_image.h"

namespace tivorna {

namespace {

// Smaller plans take less time to make (under a millisecond) than a file takes to open and check.
constexpr int smallest_kept_plan = 1 << 16;

// A descriptor closed when it goes out of scope.
class descriptor {
 public:
  explicit descriptor(int fd = -1) : fd_(fd) {}
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  ~descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Owned by the user running us, and neither group nor others may read or write it: plans are
// only trusted from a place no other user can put one.
bool private_to_user(const struct stat& st) {
  return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The folder, opened without following a link in its last component, or -1.
int open_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    // Its parent may be missing too ($HOME/.cache on a fresh account).
    const std::size_t slash = path.find_last_of('/');
    if (errno != ENOENT || slash == std::string::npos || slash == 0) return -1;
    if (::mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return -1;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || !private_to_user(st)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct mapping {
  void* address = MAP_FAILED;
  std::size_t bytes = 0;
  ~mapping() {
    if (address != MAP_FAILED) ::munmap(address, bytes);
  }
};

// The plan of the file name in the folder, mapped, where the file is the user's own plain file
// of the image's length and the image checks.
std::optional<spectral::fft_plan> read_plan(int folder, const std::string& name, int size,
                                            spectral::plan_form form, spectral::thread_team& team) {
  const descriptor file(
      ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file.ok()) return std::nullopt;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || !private_to_user(st))
    return std::nullopt;
  const std::size_t want =
      spectral::plan_image_header_bytes +
      spectral::plan_twiddle_count(size, form) * sizeof(spectral::complex_value);
  if (static_cast<std::size_t>(st.st_size) != want) return std::nullopt;
  auto mapped = std::make_shared<mapping>();
  mapped->address = ::mmap(nullptr, want, PROT_READ, MAP_PRIVATE, file.get(), 0);
  if (mapped->address == MAP_FAILED) return std::nullopt;
  mapped->bytes = want;
  const auto* image = static_cast<const std::byte*>(mapped->address);
  std::optional<spectral::fft_plan> plan =
      spectral::plan_from_image(image, want, size, form, mapped, team);
  // The file's time of last change marks its last use, for the removal of the oldest.
  if (plan) ::futimens(file.get(), nullptr);
  return plan;
}

// A name no other process writing into the folder uses at the same time.
std::string temporary_name(const std::string& name) {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(ticks) + "-" + name;
}

// All of bytes at offset, or false.
bool write_all(int fd, const std::byte* bytes, std::size_t count, off_t offset) {
  while (count > 0) {
    const ssize_t written = ::pwrite(fd, bytes, std::min<std::size_t>(count, 1 << 30), offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
    offset += written;
  }
  return true;
}

// Writes plan's image to a new private file and renames it into place: a reader sees either no
// file or a whole one. False, and nothing left behind, on any failure (a full disk included).
bool write_plan(int folder, const std::string& name, const spectral::fft_plan& plan,
                const std::array<std::byte, spectral::plan_image_header_bytes>& header) {
  const std::size_t bytes = spectral::plan_image_bytes(plan);
  if (bytes == 0) return false;
  const std::string temporary = temporary_name(name);
  const descriptor file(::openat(folder, temporary.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.ok()) return false;
  const bool written = write_all(file.get(), header.data(), header.size(), 0) &&
                       write_all(file.get(), spectral::plan_image_twiddles(plan),
                                 bytes - header.size(), static_cast<off_t>(header.size())) &&
                       ::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
  if (!written) ::unlinkat(folder, temporary.c_str(), 0);
  return written;
}

struct kept_file {
  std::string name;
  std::size_t bytes;
  struct timespec last_use;
};

bool older(const kept_file& a, const kept_file& b) {
  if (a.last_use.tv_sec != b.last_use.tv_sec) return a.last_use.tv_sec < b.last_use.tv_sec;
  return a.last_use.tv_nsec < b.last_use.tv_nsec;
}

// The plan files in the folder (and temporary ones, which count against the budget too).
std::vector<kept_file> kept_files(int folder) {
  std::vector<kept_file> files;
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return files;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return files;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.rfind("plan-", 0) != 0 && name.rfind(".tmp-", 0) != 0) continue;
    struct stat st {};
    if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    files.push_back({std::string(name), static_cast<std::size_t>(st.st_size), st.st_mtim});
  }
  ::closedir(dir);
  return files;
}

// Removes the least recently used files until the rest fit the budget; the file just written
// stays if it fits alone.
void keep_within(int folder, std::size_t budget, const std::string& newest) {
  std::vector<kept_file> files = kept_files(folder);
  std::size_t total = 0;
  for (const kept_file& f : files) total += f.bytes;
  std::sort(files.begin(), files.end(), older);
  for (const kept_file& f : files) {
    if (total <= budget) break;
    if (f.name == newest) continue;
    if (::unlinkat(folder, f.name.c_str(), 0) == 0) total -= f.bytes;
  }
}

}  // namespace

plan_folder default_plan_folder() {
  plan_folder folder;
  const char* setting = std::getenv("TIVORNA_PLAN_CACHE");
  if (setting != nullptr && std::string_view(setting) == "off") return folder;
  const char* cache_home = std::getenv("XDG_CACHE_HOME");
  if (cache_home != nullptr && cache_home[0] == '/') {
    folder.path = std::string(cache_home) + "/tivorna";
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    folder.path = std::string(home) + "/.cache/tivorna";
  }
  return folder;
}

kept_plan::kept_plan(const plan_folder& folder, int size, spectral::plan_form form,
                     spectral::thread_team& team)
    : plan_(spectral::make_fft_plan(1)) {
  if (!folder.path.empty() && size >= smallest_kept_plan) folder_ = open_folder(folder.path);
  if (folder_ < 0) {
    plan_ = spectral::make_fft_plan(size, form, team);
    return;
  }
  const std::string name = spectral::plan_image_name(size, form);
  if (std::optional<spectral::fft_plan> plan = read_plan(folder_, name, size, form, team)) {
    plan_ = std::move(*plan);
    return;
  }
  plan_ = spectral::make_fft_plan(size, form, team);
  if (spectral::plan_image_bytes(plan_) > folder.budget) return;
  // The checksum on the team first: it reads the whole plan, and the team is free now.
  writer_ = std::thread(
      [this, name, budget = folder.budget, header = spectral::plan_image_header(plan_, team)] {
        if (write_plan(folder_, name, plan_, header)) keep_within(folder_, budget, name);
      });
}

kept_plan::~kept_plan() {
  if (writer_.joinable()) writer_.join();
  if (folder_ >= 0) ::close(folder_);
}

plan_source kept_plans_in(plan_folder folder) {
  if (folder.path.empty()) return {};
  return [folder = std::move(folder)](int size, spectral::plan_form form,
                                      spectral::thread_team& team) -> std::unique_ptr<held_plan> {
    return std::make_unique<kept_plan>(folder, size, form, team);
  };
}

}  // namespace tivorna
