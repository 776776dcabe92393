#include "batch/list_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

#include "batch/path_identity.h"
#include "core/convert_files.h"
#include "core/failure.h"
#include "core/failure_words.h"
#include "io/formats.h"

namespace tivorna {

namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The refusals a single conversion makes from the names alone, in its words.
std::optional<std::string> refused_name(const conversion_line& line, int rate) {
  if (const auto f =
          refused_output_name(request_for(line.speech, line.response, line.output, {}, rate)))
    return describe(*f);
  return std::nullopt;
}

std::optional<std::string> field_problem(const list_line& line) {
  if (line.fields.size() != 3)
    return "expected speech, response and output separated by tabs, found " +
           std::to_string(line.fields.size()) + (line.fields.size() == 1 ? " field" : " fields");
  const char* names[] = {"speech", "response", "output"};
  for (std::size_t i = 0; i < 3; ++i) {
    if (line.fields[i].empty()) return std::string("the ") + names[i] + " path is empty";
    // The system would take the path only up to it: a different file.
    if (line.fields[i].find('\0') != std::string::npos)
      return std::string("the ") + names[i] + " path holds a NUL byte";
  }
  return std::nullopt;
}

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

// A file as the list names it: its path's key, and the file it reaches where there is one.
struct place {
  path_key key;
  std::optional<file_identity> identity;
};

// One of a line's three paths. A list of a million lines names some three million: each is
// held in a few bytes beside its line, and every look-up is a sort, not a map of copies.
struct naming {
  const std::string* path;
  int line;
  bool output;
  std::uint32_t place = 0;
};

// Where the namings of one place fall in a sorted order of them: [begin, end).
struct span {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

std::vector<naming> namings_of(const std::vector<conversion_line>& lines) {
  std::vector<naming> namings;
  namings.reserve(3 * lines.size());
  for (const conversion_line& line : lines) {
    namings.push_back({&line.speech, line.number, false});
    namings.push_back({&line.response, line.number, false});
    namings.push_back({&line.output, line.number, true});
  }
  return namings;
}

// Each path is located once, however many lines name it: a path that reaches a file is known
// by it; one that reaches none may still be a link to where a file will be written.
std::vector<place> locate_each(std::vector<naming>& namings, path_keys& keys) {
  std::sort(namings.begin(), namings.end(),
            [](const naming& a, const naming& b) { return *a.path < *b.path; });
  std::vector<place> places;
  for (std::size_t i = 0; i < namings.size(); ++i) {
    if (i == 0 || *namings[i].path != *namings[i - 1].path) {
      std::optional<file_identity> identity = identity_of(*namings[i].path);
      const bool dangling = !identity;
      places.push_back({keys.key(*namings[i].path, dangling), identity});
    }
    namings[i].place = static_cast<std::uint32_t>(places.size() - 1);
  }
  return places;
}

// The namings, as indices, ordered by what same() compares of their places (those for which
// it has nothing left out), and for each place the span of those that compare equal.
template <class Has, class Less>
std::pair<std::vector<std::uint32_t>, std::vector<span>> grouped(const std::vector<naming>& namings,
                                                                 const std::vector<place>& places,
                                                                 Has has, Less less) {
  std::vector<std::uint32_t> order;
  for (std::uint32_t i = 0; i < namings.size(); ++i)
    if (has(places[namings[i].place])) order.push_back(i);
  const auto at = [&](std::uint32_t i) -> const place& { return places[namings[i].place]; };
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return less(at(a), at(b)); });
  std::vector<span> spans(places.size());
  for (std::uint32_t begin = 0; begin < order.size();) {
    std::uint32_t end = begin + 1;
    while (end < order.size() && !less(at(order[begin]), at(order[end]))) ++end;
    for (std::uint32_t i = begin; i < end; ++i) spans[namings[order[i]].place] = {begin, end};
    begin = end;
  }
  return {std::move(order), std::move(spans)};
}

struct naming_groups {
  std::vector<std::uint32_t> by_key;
  std::vector<span> key_spans;
  std::vector<std::uint32_t> by_identity;
  std::vector<span> identity_spans;
};

naming_groups groups_of(const std::vector<naming>& namings, const std::vector<place>& places) {
  naming_groups groups;
  std::tie(groups.by_key, groups.key_spans) = grouped(
      namings, places, [](const place&) { return true; },
      [](const place& a, const place& b) { return a.key < b.key; });
  std::tie(groups.by_identity, groups.identity_spans) = grouped(
      namings, places, [](const place& p) { return p.identity.has_value(); },
      [](const place& a, const place& b) { return *a.identity < *b.identity; });
  return groups;
}

// The lines that name this place as an output (or as an input), by its key or by the file it
// reaches, in order, once each.
std::vector<int> lines_naming(const naming_groups& groups, const std::vector<naming>& namings,
                              std::uint32_t at, bool as_output) {
  std::vector<int> lines;
  const auto take = [&](const std::vector<std::uint32_t>& order, span s) {
    for (std::uint32_t i = s.begin; i < s.end; ++i)
      if (namings[order[i]].output == as_output) lines.push_back(namings[order[i]].line);
  };
  take(groups.by_key, groups.key_spans[at]);
  take(groups.by_identity, groups.identity_spans[at]);
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

// A list read from standard input is the file behind descriptor 0 (a pipe, a file given with
// <), which /dev/stdin and /proc/self/fd/0 reach too: it has no key of its own.
struct list_place {
  std::optional<path_key> key;
  std::optional<file_identity> identity;
};

list_place place_of_list(const std::string& list_path, path_keys& keys) {
  if (list_path != "-") return {keys.key(list_path), identity_of(list_path)};
  struct stat st {};
  if (fstat(STDIN_FILENO, &st) != 0) return {};
  return {std::nullopt, file_identity{st.st_dev, st.st_ino}};
}

void check_shared_files(const std::vector<conversion_line>& lines, const std::string& list_path,
                        std::vector<list_problem>& problems) {
  path_keys keys;
  std::vector<naming> namings = namings_of(lines);
  const std::vector<place> places = locate_each(namings, keys);
  const naming_groups groups = groups_of(namings, places);
  const list_place list = place_of_list(list_path, keys);
  // Each line's output is named once: its problems are said together, in line order.
  std::vector<std::uint32_t> outputs;
  for (std::uint32_t i = 0; i < namings.size(); ++i)
    if (namings[i].output) outputs.push_back(i);
  std::sort(outputs.begin(), outputs.end(),
            [&](std::uint32_t a, std::uint32_t b) { return namings[a].line < namings[b].line; });
  for (const std::uint32_t i : outputs) {
    const naming& n = namings[i];
    const place& at = places[n.place];
    const std::string output = "the output " + quoted(*n.path);
    std::vector<int> writers = lines_naming(groups, namings, n.place, true);
    std::erase(writers, n.line);
    if (!writers.empty())
      problems.push_back({n.line, output + " is also the output of " + line_numbers(writers)});
    std::vector<int> readers = lines_naming(groups, namings, n.place, false);
    if (std::erase(readers, n.line) > 0)
      problems.push_back({n.line, output + " is one of its inputs"});
    if (!readers.empty())
      problems.push_back({n.line, output + " is an input of " + line_numbers(readers)});
    if ((list.key && at.key == *list.key) || (at.identity && at.identity == list.identity))
      problems.push_back({n.line, output + " is the list itself"});
  }
}

}  // namespace

checked_list check_list(std::vector<list_line> lines, const std::string& list_path, int rate) {
  checked_list checked;
  std::vector<conversion_line> well_formed;
  well_formed.reserve(lines.size());
  for (list_line& line : lines) {
    if (const auto problem = field_problem(line)) {
      checked.problems.push_back({line.number, *problem});
      continue;
    }
    conversion_line conversion{line.number, std::move(line.fields[0]), std::move(line.fields[1]),
                               std::move(line.fields[2])};
    std::vector<std::string>().swap(line.fields);
    if (const auto problem = refused_name(conversion, rate))
      checked.problems.push_back({line.number, *problem});
    well_formed.push_back(std::move(conversion));
  }
  std::vector<list_line>().swap(lines);
  check_shared_files(well_formed, list_path, checked.problems);
  std::stable_sort(
      checked.problems.begin(), checked.problems.end(),
      [](const list_problem& a, const list_problem& b) { return a.number < b.number; });
  if (checked.problems.empty()) checked.conversions = std::move(well_formed);
  return checked;
}

}  // namespace tivorna
