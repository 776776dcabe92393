#include "batch/list_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include "batch/path_identity.h"
#include "batch/snr_text.h"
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

// The early target's name, as a single run refuses it.
std::optional<std::string> refused_early(const conversion_line& line, int rate) {
  if (line.early.empty()) return std::nullopt;
  failure f{failure_kind::output_unsupported, file_role::early, line.early, 0, {}};
  if (!is_writable(container_of(line.early))) return describe(f);
  if (rate == 0 && !is_audio(container_of(line.speech)) && !is_audio(container_of(line.response))) {
    f.kind = failure_kind::rate_unknown;
    f.detail = "the early target " + quoted(line.early);
    return describe(f);
  }
  return std::nullopt;
}

std::optional<std::string> noise_problem(const conversion_line& line) {
  if (!line.noise.empty() && !line.snr)
    return "the noise " + quoted(line.noise) + " needs an SNR: in the fifth field or with --snr";
  if (line.noise.empty() && line.snr)
    return std::string("an SNR with no noise: give one in the fourth field or with --noise");
  return std::nullopt;
}

std::optional<std::string> field_problem(const list_line& line) {
  if (line.fields.size() < 3 || line.fields.size() > 6)
    return "expected speech, response and output separated by tabs (then a noise, its SNR and "
           "an early target, if any), found " +
           std::to_string(line.fields.size()) + (line.fields.size() == 1 ? " field" : " fields");
  if (line.fields.size() > 4 && !line.fields[4].empty() && !snr_of(line.fields[4]))
    return "bad SNR '" + line.fields[4] + "': a ratio in dB, or LOW:HIGH with LOW <= HIGH";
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

// The line's noise, SNR and early target: its own fields where they are not empty, else the
// command line's.
conversion_line with_optional_fields(conversion_line line, const list_line& fields,
                                     const recipe_options& recipe) {
  const auto field = [&](std::size_t i) {
    return fields.fields.size() > i ? fields.fields[i] : std::string();
  };
  line.noise = !field(3).empty() ? field(3) : recipe.noise;
  line.snr = !field(4).empty() ? snr_of(field(4)) : recipe.snr;
  line.early = !field(5).empty() ? field(5) : recipe.early;
  return line;
}

struct written_file {
  const std::string* path;
  std::string named;  // "the output 'x'", "the early target 'y'"
};

std::vector<written_file> files_written(const conversion_line& line) {
  std::vector<written_file> files{{&line.output, "the output " + quoted(line.output)}};
  if (!line.early.empty()) files.push_back({&line.early, "the early target " + quoted(line.early)});
  return files;
}

bool is_same(const located_path& a, const std::optional<located_path>& b) {
  return b && (a.key == b->key || (a.identity && a.identity == b->identity));
}

struct shared_files {
  path_locator paths;
  file_index inputs;
  file_index outputs;
  std::optional<located_path> list;
  std::optional<located_path> report;
};

void check_written_file(shared_files& files, const conversion_line& line, const written_file& file,
                        std::vector<list_problem>& problems) {
  const located_path at = files.paths.locate(*file.path);
  const std::string& named = file.named;
  std::vector<int> writers = files.outputs.lines_naming(at);
  std::erase(writers, line.number);
  if (!writers.empty())
    problems.push_back({line.number, named + " is also the output of " + line_numbers(writers)});
  std::vector<int> readers = files.inputs.lines_naming(at);
  if (std::erase(readers, line.number) > 0)
    problems.push_back({line.number, named + " is one of its inputs"});
  if (!readers.empty())
    problems.push_back({line.number, named + " is an input of " + line_numbers(readers)});
  if (is_same(at, files.list)) problems.push_back({line.number, named + " is the list itself"});
  if (is_same(at, files.report)) problems.push_back({line.number, named + " is the report"});
}

void check_shared_files(const std::vector<conversion_line>& lines, const std::string& list_path,
                        const std::string& report_path, std::vector<list_problem>& problems) {
  shared_files files;
  for (const conversion_line& line : lines) {
    files.inputs.add(files.paths.locate(line.speech), line.number);
    files.inputs.add(files.paths.locate(line.response), line.number);
    if (!line.noise.empty()) files.inputs.add(files.paths.locate(line.noise), line.number);
    for (const written_file& file : files_written(line))
      files.outputs.add(files.paths.locate(*file.path), line.number);
  }
  if (list_path != "-") files.list = files.paths.locate(list_path);
  if (!report_path.empty()) files.report = files.paths.locate(report_path);
  const std::vector<int> reading_report =
      files.report ? files.inputs.lines_naming(*files.report) : std::vector<int>();
  for (const conversion_line& line : lines) {
    if (std::binary_search(reading_report.begin(), reading_report.end(), line.number))
      problems.push_back(
          {line.number, "the report " + quoted(report_path) + " is one of its inputs"});
    if (!line.early.empty() &&
        is_same(files.paths.locate(line.early), files.paths.locate(line.output)))
      problems.push_back(
          {line.number, "the early target " + quoted(line.early) + " is the output itself"});
    for (const written_file& file : files_written(line))
      check_written_file(files, line, file, problems);
  }
}

}  // namespace

checked_list check_list(const std::vector<list_line>& lines, const std::string& list_path, int rate,
                        const recipe_options& recipe) {
  checked_list checked;
  std::vector<conversion_line> well_formed;
  for (const list_line& line : lines) {
    if (const auto problem = field_problem(line)) {
      checked.problems.push_back({line.number, *problem});
      continue;
    }
    conversion_line conversion = with_optional_fields(
        {line.number, line.fields[0], line.fields[1], line.fields[2], {}, {}, {}}, line, recipe);
    for (const auto& problem : {refused_name(conversion, rate), refused_early(conversion, rate),
                                noise_problem(conversion)})
      if (problem) checked.problems.push_back({line.number, *problem});
    well_formed.push_back(std::move(conversion));
  }
  check_shared_files(well_formed, list_path, recipe.report, checked.problems);
  std::stable_sort(
      checked.problems.begin(), checked.problems.end(),
      [](const list_problem& a, const list_problem& b) { return a.number < b.number; });
  if (checked.problems.empty()) checked.conversions = std::move(well_formed);
  return checked;
}

}  // namespace tivorna
