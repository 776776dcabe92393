#include "batch/list_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include "batch/path_identity.h"
#include "core/failure.h"
#include "core/failure_words.h"
#include "io/formats.h"

namespace tivorna {

namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The refusals a single conversion makes from the names alone, in its words.
std::optional<std::string> refused_name(const conversion_line& line, int rate) {
  const container output = container_of(line.output);
  failure f{failure_kind::output_unsupported, file_role::output, line.output, 0, {}};
  if (!is_writable(output)) return describe(f);
  if (is_audio(output) && rate == 0 && !is_audio(container_of(line.speech)) &&
      !is_audio(container_of(line.response))) {
    f.kind = failure_kind::rate_needed;
    return describe(f);
  }
  return std::nullopt;
}

std::optional<std::string> field_problem(const list_line& line) {
  if (line.fields.size() != 3)
    return "expected speech, response and output separated by tabs, found " +
           std::to_string(line.fields.size()) + (line.fields.size() == 1 ? " field" : " fields");
  const char* names[] = {"speech", "response", "output"};
  for (std::size_t i = 0; i < 3; ++i)
    if (line.fields[i].empty()) return std::string("the ") + names[i] + " path is empty";
  return std::nullopt;
}

struct located_path {
  std::string key;
  std::optional<file_identity> identity;
};

// Where each file of the list is named, by path key and by the file reached.
struct file_index {
  std::unordered_map<std::string, std::vector<int>> by_key;
  std::map<file_identity, std::vector<int>> by_identity;

  void add(const located_path& at, int line) {
    by_key[at.key].push_back(line);
    if (at.identity) by_identity[*at.identity].push_back(line);
  }

  // The lines that name this file, in order, once each.
  std::vector<int> lines_naming(const located_path& at) const {
    std::vector<int> lines;
    if (const auto it = by_key.find(at.key); it != by_key.end()) lines = it->second;
    if (at.identity)
      if (const auto it = by_identity.find(*at.identity); it != by_identity.end())
        lines.insert(lines.end(), it->second.begin(), it->second.end());
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
  }
};

// "line 4", "lines 4 and 9", "lines 4, 9, 12 and 200 more".
std::string line_numbers(const std::vector<int>& lines) {
  constexpr std::size_t named = 3;
  std::string text = lines.size() == 1 ? "line " : "lines ";
  const std::size_t shown = lines.size() <= named + 1 ? lines.size() : named;
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) text += i + 1 == lines.size() ? " and " : ", ";
    text += std::to_string(lines[i]);
  }
  if (shown < lines.size()) text += " and " + std::to_string(lines.size() - shown) + " more";
  return text;
}

// Each path is located once, however many lines name it.
class path_locator {
 public:
  const located_path& locate(const std::string& path) {
    if (const auto it = located_.find(path); it != located_.end()) return it->second;
    return located_[path] = located_path{keys_.key(path), identity_of(path)};
  }

 private:
  path_keys keys_;
  std::unordered_map<std::string, located_path> located_;
};

void check_shared_files(const std::vector<conversion_line>& lines, const std::string& list_path,
                        std::vector<list_problem>& problems) {
  path_locator paths;
  file_index inputs;
  file_index outputs;
  for (const conversion_line& line : lines) {
    inputs.add(paths.locate(line.speech), line.number);
    inputs.add(paths.locate(line.response), line.number);
    outputs.add(paths.locate(line.output), line.number);
  }
  const std::optional<located_path> list =
      list_path == "-" ? std::nullopt : std::optional<located_path>(paths.locate(list_path));
  for (const conversion_line& line : lines) {
    const located_path& at = paths.locate(line.output);
    const std::string output = "the output " + quoted(line.output);
    std::vector<int> writers = outputs.lines_naming(at);
    std::erase(writers, line.number);
    if (!writers.empty())
      problems.push_back({line.number, output + " is also the output of " + line_numbers(writers)});
    std::vector<int> readers = inputs.lines_naming(at);
    if (std::erase(readers, line.number) > 0)
      problems.push_back({line.number, output + " is one of its inputs"});
    if (!readers.empty())
      problems.push_back({line.number, output + " is an input of " + line_numbers(readers)});
    if (list && (at.key == list->key || (at.identity && at.identity == list->identity)))
      problems.push_back({line.number, output + " is the list itself"});
  }
}

}  // namespace

checked_list check_list(const std::vector<list_line>& lines, const std::string& list_path,
                        int rate) {
  checked_list checked;
  std::vector<conversion_line> well_formed;
  for (const list_line& line : lines) {
    if (const auto problem = field_problem(line)) {
      checked.problems.push_back({line.number, *problem});
      continue;
    }
    conversion_line conversion{line.number, line.fields[0], line.fields[1], line.fields[2]};
    if (const auto problem = refused_name(conversion, rate))
      checked.problems.push_back({line.number, *problem});
    well_formed.push_back(std::move(conversion));
  }
  check_shared_files(well_formed, list_path, checked.problems);
  std::stable_sort(
      checked.problems.begin(), checked.problems.end(),
      [](const list_problem& a, const list_problem& b) { return a.number < b.number; });
  if (checked.problems.empty()) checked.conversions = std::move(well_formed);
  return checked;
}

}  // namespace tivorna
