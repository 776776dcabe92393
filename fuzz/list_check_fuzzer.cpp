// libFuzzer target over the batch's list check: arbitrary bytes as a list, split into lines and
// checked as the batch checks them, in a folder of files made for it (a file, a hard and a
// symbolic link to it, a link that leads nowhere, a folder and a link to it). Any broken promise
// aborts, so the fuzzer keeps the input that shows it.
//
// Input layout: the first byte chooses the rate given (odd: 16000 Hz, or 700000 Hz, which FLAC
// can't hold, where bit 2 is set too; even: none) and whether a report is asked for (bit 1), and
// where (bits 3 and 4: a new file, a link that leads nowhere, a link to a file, a file through a
// linked folder); the rest is the list, whose lines may carry a noise, its SNR and an early
// target after the output.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "batch/batch_list.h"
#include "batch/list_check.h"
#include "convert/report_file.h"
#include "io/formats.h"

namespace {

namespace fs = std::filesystem;

void require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "list_check_fuzzer: broken: %s\n", promise);
  std::abort();
}

// Every name below the folder, with what it is: the check must leave them as they were.
std::set<std::string> contents_of(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code no_size;
    const auto size = it->is_regular_file() ? fs::file_size(it->path(), no_size) : 0;
    names.insert(it->path().string() + (it->is_symlink() ? " link " : " ") + std::to_string(size));
  }
  return names;
}

// The folder the lists name their files in, made once and made the current folder; removed
// when the fuzzer ends.
class fixture {
 public:
  fixture();
  ~fixture() {
    std::error_code error;
    fs::remove_all(folder_, error);
  }
  fixture(const fixture&) = delete;
  fixture& operator=(const fixture&) = delete;

  bool untouched() const { return contents_of(folder_) == contents_; }

 private:
  void put(const char* name, const char* text) const {
    std::FILE* file = std::fopen((folder_ / name).c_str(), "wb");
    require(file != nullptr, "a fixture file can be made");
    std::fputs(text, file);
    std::fclose(file);
  }

  fs::path folder_;
  std::set<std::string> contents_;
};

fixture::fixture() {
  std::string pattern = (fs::temp_directory_path() / "tivorna-list-fuzz-XXXXXX").string();
  require(mkdtemp(pattern.data()) != nullptr, "a temporary folder can be made");
  folder_ = pattern;
  put("a.raw", "\x01\x02");
  put("b.wav", "RIFF");
  put("list.tsv", "a.raw\tb.wav\to.raw\n");
  fs::create_hard_link(folder_ / "a.raw", folder_ / "hard.raw");
  fs::create_symlink("a.raw", folder_ / "soft.raw");
  fs::create_symlink("nowhere.raw", folder_ / "dangling.raw");
  fs::create_directories(folder_ / "sub" / "deep");
  put("sub/e.raw", "\x03\x04");
  fs::create_directory_symlink("sub/deep", folder_ / "linked");
  fs::current_path(folder_);
  contents_ = contents_of(folder_);
}

const fixture& the_fixture() {
  static const fixture made;
  return made;
}

// Where a path leads, worked out apart from the check: a link that leads nowhere followed, then
// the longest part that exists resolved by the system, the rest lexically. None where the system
// can't say (a name too long, a file where a folder should be).
std::optional<std::string> reached(const std::string& path) {
  fs::path at = fs::absolute(path);
  std::error_code error;
  for (int followed = 0;
       followed < 40 && fs::is_symlink(fs::symlink_status(at, error)) && !fs::exists(at, error);
       ++followed) {
    const fs::path target = fs::read_symlink(at, error);
    if (error) return std::nullopt;
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  const fs::path resolved = fs::weakly_canonical(at, error);
  if (error) return std::nullopt;
  return resolved.lexically_normal().string();
}

struct identity {
  dev_t device;
  ino_t inode;
  auto operator<=>(const identity&) const = default;
};

std::optional<identity> identity_of(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return identity{st.st_dev, st.st_ino};
}

// An accepted list: no output reaches another line's output, an input of any line, or the list.
void check_accepted(const std::vector<tivorna::conversion_line>& lines, const std::string& report) {
  std::set<std::string> reached_inputs;
  std::set<identity> input_files;
  // A path that reaches a file is compared by that file; one that reaches none, by where it
  // leads (a path through a folder that isn't there reaches nothing, however its ".." fall).
  const auto add_input = [&](const std::string& path) {
    if (const auto id = identity_of(path))
      input_files.insert(*id);
    else if (const auto r = reached(path))
      reached_inputs.insert(*r);
  };
  add_input("list.tsv");
  if (!report.empty()) add_input(report);  // no output may be it, or lead where it does
  for (const tivorna::conversion_line& line : lines) {
    add_input(line.speech);
    add_input(line.response);
    if (!line.recipe.noise.empty()) add_input(line.recipe.noise);
  }
  std::set<std::string> reached_outputs;
  std::set<identity> output_files;
  for (const tivorna::conversion_line& line : lines) {
    require(!line.speech.empty() && !line.response.empty() && !line.output.empty(),
            "an accepted line has three paths");
    for (const std::string* field :
         {&line.speech, &line.response, &line.output, &line.recipe.noise, &line.recipe.early})
      require(field->find('\0') == std::string::npos, "no accepted path holds a NUL byte");
    require(line.recipe.noise.empty() == !line.recipe.snr.has_value(), "a noise comes with an SNR");
    // The output and the early target are both files the line writes.
    for (const std::string* written : {&line.output, &line.recipe.early}) {
      if (written->empty()) continue;
      require(tivorna::is_writable(tivorna::container_of(*written)),
              "an accepted output is of a format written");
      if (const auto id = identity_of(*written)) {
        require(input_files.count(*id) == 0, "no accepted output is an input's file");
        require(output_files.insert(*id).second, "no two accepted outputs are one file");
      } else if (const auto r = reached(*written)) {
        require(reached_inputs.count(*r) == 0, "no accepted output leads where an input does");
        require(reached_outputs.insert(*r).second, "no two accepted outputs lead to one place");
      }
    }
  }
}

// With a report, every accepted path fits in its fields; an accepted output or early target can
// hold the rate given wherever a raw input takes it.
void check_report_and_rate(const std::vector<tivorna::conversion_line>& lines,
                           const tivorna::conversion_recipe& recipe, int rate) {
  for (const tivorna::conversion_line& line : lines) {
    if (!recipe.report.empty())
      for (const std::string* field :
           {&line.speech, &line.response, &line.output, &line.recipe.noise, &line.recipe.early})
        require(tivorna::reportable_path(*field), "an accepted path fits in the report");
    const bool a_raw_input = !tivorna::is_audio(tivorna::container_of(line.speech)) ||
                             !tivorna::is_audio(tivorna::container_of(line.response));
    if (rate == 0 || !a_raw_input) continue;
    for (const std::string* written : {&line.output, &line.recipe.early})
      if (!written->empty())
        require(tivorna::holds_rate(tivorna::container_of(*written), rate),
                "an accepted output holds the rate given");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fixture& folder = the_fixture();
  if (size == 0) return 0;
  const int rate = (data[0] & 1) != 0 ? ((data[0] & 4) != 0 ? 700000 : 16000) : 0;
  tivorna::conversion_recipe recipe;
  const char* reports[] = {"report.tsv", "dangling.raw", "soft.raw", "linked/r.tsv"};
  if ((data[0] & 2) != 0) recipe.report = reports[(data[0] >> 3) & 3];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<tivorna::list_line> lines = tivorna::conversion_lines(text);
  std::vector<int> numbers;
  for (const tivorna::list_line& line : lines) numbers.push_back(line.number);
  require(std::is_sorted(numbers.begin(), numbers.end()), "lines come in order");
  tivorna::file_request base;
  base.rate = rate;
  base.recipe = recipe;
  const tivorna::checked_list checked = tivorna::check_list(std::move(lines), "list.tsv", base);

  require(checked.problems.empty() != checked.conversions.empty() || numbers.empty(),
          "a list is either refused with its problems or accepted whole");
  for (std::size_t i = 0; i < checked.problems.size(); ++i) {
    const tivorna::list_problem& p = checked.problems[i];
    require(std::binary_search(numbers.begin(), numbers.end(), p.number),
            "a problem names a line of the list");
    require(i == 0 || checked.problems[i - 1].number <= p.number, "problems come in line order");
    require(!p.text.empty(), "a problem says what it is");
  }
  if (checked.problems.empty()) {
    require(checked.conversions.size() == numbers.size(), "an accepted list keeps every line");
    check_accepted(checked.conversions, recipe.report);
    check_report_and_rate(checked.conversions, recipe, rate);
  }
  require(folder.untouched(), "the check touches no file");
  return 0;
}
