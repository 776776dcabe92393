#include "list_check.h"

#include <algorithm>
#include <map>
#include <optional>

#include "failure.h"
#include "formats.h"
#include "messages.h"
#include "path_identity.h"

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

// Where each file of the list is named, by path key and by the file reached.
struct file_index {
  std::multimap<std::string, int> by_key;
  std::multimap<file_identity, int> by_identity;

  void add(const std::string& key, const std::optional<file_identity>& identity, int line) {
    by_key.emplace(key, line);
    if (identity) by_identity.emplace(*identity, line);
  }

  // The lines that name this file, in order, once each, but for the line given.
  std::vector<int> lines_naming(const std::string& key, const std::optional<file_identity>& id,
                                int except) const {
    std::vector<int> lines;
    for (auto [it, end] = by_key.equal_range(key); it != end; ++it) lines.push_back(it->second);
    if (id)
      for (auto [it, end] = by_identity.equal_range(*id); it != end; ++it)
        lines.push_back(it->second);
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    lines.erase(std::remove(lines.begin(), lines.end(), except), lines.end());
    return lines;
  }
};

std::string line_numbers(const std::vector<int>& lines) {
  std::string text = lines.size() == 1 ? "line " : "lines ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += i + 1 == lines.size() ? " and " : ", ";
    text += std::to_string(lines[i]);
  }
  return text;
}

struct located_path {
  std::string key;
  std::optional<file_identity> identity;
};

void check_shared_files(const std::vector<conversion_line>& lines, const std::string& list_path,
                        std::vector<list_problem>& problems) {
  path_keys keys;
  const auto locate = [&keys](const std::string& path) {
    return located_path{keys.key(path), identity_of(path)};
  };
  file_index inputs;
  file_index outputs;
  std::vector<located_path> output_paths;
  for (const conversion_line& line : lines) {
    for (const std::string* input : {&line.speech, &line.response}) {
      const located_path at = locate(*input);
      inputs.add(at.key, at.identity, line.number);
    }
    output_paths.push_back(locate(line.output));
    outputs.add(output_paths.back().key, output_paths.back().identity, line.number);
  }
  const located_path list =
      list_path == "-" ? located_path{} : located_path{keys.key(list_path), identity_of(list_path)};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const conversion_line& line = lines[i];
    const located_path& at = output_paths[i];
    const std::string output = "the output " + quoted(line.output);
    if (const auto others = outputs.lines_naming(at.key, at.identity, line.number); !others.empty())
      problems.push_back({line.number, output + " is also the output of " + line_numbers(others)});
    const std::vector<int> readers = inputs.lines_naming(at.key, at.identity, 0);
    if (std::find(readers.begin(), readers.end(), line.number) != readers.end())
      problems.push_back({line.number, output + " is one of its inputs"});
    std::vector<int> other_readers = readers;
    std::erase(other_readers, line.number);
    if (!other_readers.empty())
      problems.push_back({line.number, output + " is an input of " + line_numbers(other_readers)});
    if (!list.key.empty() &&
        (at.key == list.key || (at.identity && list.identity && *at.identity == *list.identity)))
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
