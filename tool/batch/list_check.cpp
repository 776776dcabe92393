#include "batch/list_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

#include "convert/convert_files.h"
#include "convert/failure_words.h"
#include "convert/recipe.h"
#include "convert/report_file.h"
#include "convert/response_choice.h"
#include "convert/scene_conversion.h"
#include "convert/simulated_response.h"
#include "convert/snr_text.h"
#include "core/failure.h"
#include "io/formats.h"
#include "io/path_identity.h"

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

// The early target's name, as a single run refuses it.
std::optional<std::string> refused_early(const conversion_line& line, int rate) {
  if (line.recipe.early.empty()) return std::nullopt;
  failure f{failure_kind::output_unsupported, file_role::early, line.recipe.early, 0, {}};
  if (!is_writable(container_of(line.recipe.early))) return describe(f);
  if (rate == 0 && !is_audio(container_of(line.speech)) && !is_audio(container_of(line.response))) {
    f.kind = failure_kind::rate_unknown;
    f.detail = "the early target " + quoted(line.recipe.early);
    return describe(f);
  }
  // The rate given is the early target's wherever a raw input takes it, as for the output.
  const bool a_raw_input =
      !is_audio(container_of(line.speech)) || !is_audio(container_of(line.response));
  if (rate != 0 && a_raw_input && !holds_rate(container_of(line.recipe.early), rate)) {
    f.kind = failure_kind::rate_unwritable;
    f.detail = std::to_string(rate);
    return describe(f);
  }
  return std::nullopt;
}

// A path the report can't hold, as a single run refuses it, where there is a report.
std::optional<std::string> report_problem(const conversion_line& line,
                                          const conversion_recipe& recipe) {
  if (recipe.report.empty()) return std::nullopt;
  for (const std::string* path :
       {&line.speech, &line.response, &line.output, &line.recipe.noise, &line.recipe.early})
    if (!reportable_path(*path))
      return "cannot report " + quoted(*path) + ": a path in a report may hold no tab or line end";
  return std::nullopt;
}

std::optional<std::string> noise_problem(const conversion_line& line) {
  conversion_recipe recipe;
  recipe.noise = line.recipe.noise;
  recipe.snr = line.recipe.snr;
  switch (problem_of(recipe)) {
    case recipe_problem::noise_without_snr:
      return "the noise " + quoted(line.recipe.noise) +
             " needs an SNR: in the fifth field or with --snr";
    case recipe_problem::snr_without_noise:
      return std::string("an SNR with no noise: give one in the fourth field or with --noise");
    case recipe_problem::offset_without_noise:
    case recipe_problem::none:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> field_problem(const list_line& line) {
  if (line.fields.size() < 3 || line.fields.size() > 8)
    return "expected speech, response and output separated by tabs (then a noise, its SNR, "
           "an early target, the reverberant part and the noise part, if any), found " +
           std::to_string(line.fields.size()) + (line.fields.size() == 1 ? " field" : " fields");
  if (line.fields.size() > 4 && !line.fields[4].empty() && !snr_of(line.fields[4]))
    return "bad SNR '" + line.fields[4] + "': a ratio in dB, or LOW:HIGH with LOW <= HIGH";
  const char* names[] = {"speech", "response", "output"};
  for (std::size_t i = 0; i < 3; ++i)
    if (line.fields[i].empty()) return std::string("the ") + names[i] + " path is empty";
  // The system would take a path only up to it: a different file.
  const char* fields[] = {
      "speech path", "response path",     "output path",      "noise path",
      "SNR",         "early target path", "reverberant path", "noise part path"};
  for (std::size_t i = 0; i < line.fields.size(); ++i)
    if (line.fields[i].find('\0') != std::string::npos)
      return std::string("the ") + fields[i] + " holds a NUL byte";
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

// The line's noise, SNR and early target: its own fields where they are not empty, else the
// command line's.
conversion_line with_optional_fields(conversion_line line, const list_line& fields,
                                     const conversion_recipe& recipe) {
  const auto field = [&](std::size_t i) {
    return fields.fields.size() > i ? fields.fields[i] : std::string();
  };
  line.recipe.noise = !field(3).empty() ? field(3) : recipe.noise;
  line.recipe.snr = !field(4).empty() ? snr_of(field(4)) : recipe.snr;
  line.recipe.early = !field(5).empty() ? field(5) : recipe.early;
  line.recipe.reverberant = !field(6).empty() ? field(6) : recipe.reverberant;
  line.recipe.noise_out = !field(7).empty() ? field(7) : recipe.noise_out;
  return line;
}

// A file as the list names it: its path's key, and the file it reaches where there is one.
struct place {
  path_key key;
  std::optional<file_identity> identity;
};

enum class naming_role : std::uint8_t { input, output, early, part };

// One path a line names. A list of a million lines names some three million: each is held in
// a few bytes beside its line, and every look-up is a sort, not a map of copies.
struct naming {
  const std::string* path;
  int line;
  naming_role role;
  std::uint32_t place = 0;
  bool written() const { return role != naming_role::input; }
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
    namings.push_back({&line.speech, line.number, naming_role::input});
    if (!is_simulated_response(line.response))
      namings.push_back({&line.response, line.number, naming_role::input});
    if (!line.recipe.noise.empty())
      namings.push_back({&line.recipe.noise, line.number, naming_role::input});
    namings.push_back({&line.output, line.number, naming_role::output});
    if (!line.recipe.early.empty())
      namings.push_back({&line.recipe.early, line.number, naming_role::early});
    for (const std::string* part : {&line.recipe.reverberant, &line.recipe.noise_out})
      if (!part->empty()) namings.push_back({part, line.number, naming_role::part});
  }
  return namings;
}

// A path that reaches a file is known by it; one that reaches none may still be a link to
// where a file will be written.
place place_of(const std::string& path, path_keys& keys) {
  std::optional<file_identity> identity = identity_of(path);
  const bool dangling = !identity;
  return {keys.key(path, dangling), identity};
}

// Each path is located once, however many lines name it.
std::vector<place> locate_each(std::vector<naming>& namings, path_keys& keys) {
  std::sort(namings.begin(), namings.end(),
            [](const naming& a, const naming& b) { return *a.path < *b.path; });
  std::vector<place> places;
  for (std::size_t i = 0; i < namings.size(); ++i) {
    if (i == 0 || *namings[i].path != *namings[i - 1].path)
      places.push_back(place_of(*namings[i].path, keys));
    namings[i].place = static_cast<std::uint32_t>(places.size() - 1);
  }
  return places;
}

// The namings, as indices, ordered by what less compares of their places (those for which has
// holds), and for each place the span of those that compare equal.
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

// The lines that name this place as a file they write (or as an input), by its key or by the
// file it reaches, in order, once each.
std::vector<int> lines_naming(const naming_groups& groups, const std::vector<naming>& namings,
                              std::uint32_t at, naming_role role) {
  std::vector<int> lines;
  const auto take = [&](const std::vector<std::uint32_t>& order, span s) {
    for (std::uint32_t i = s.begin; i < s.end; ++i)
      if (namings[order[i]].role == role) lines.push_back(namings[order[i]].line);
  };
  take(groups.by_key, groups.key_spans[at]);
  take(groups.by_identity, groups.identity_spans[at]);
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

// The list, or the report. A list read from standard input is the file behind descriptor 0 (a
// pipe, a file given with <), which /dev/stdin and /proc/self/fd/0 reach too: it has no key.
struct other_place {
  std::optional<path_key> key;
  std::optional<file_identity> identity;
};

other_place place_of_list(const std::string& list_path, path_keys& keys) {
  if (list_path != "-") return {keys.key(list_path), identity_of(list_path)};
  struct stat st {};
  if (fstat(STDIN_FILENO, &st) != 0) return {};
  return {std::nullopt, file_identity{st.st_dev, st.st_ino}};
}

bool is_same(const place& a, const other_place& b) {
  return (b.key && a.key == *b.key) || (a.identity && a.identity == b.identity);
}

bool is_same(const place& a, const place& b) {
  return a.key == b.key || (a.identity && a.identity == b.identity);
}

struct shared_files {
  std::vector<naming> namings;
  std::vector<place> places;
  naming_groups groups;
  other_place list;
  std::optional<other_place> report;
};

void check_written_file(const shared_files& files, const naming& file,
                        std::vector<list_problem>& problems) {
  const char* role_words = file.role == naming_role::output  ? "the output "
                           : file.role == naming_role::early ? "the early target "
                                                             : "the part ";
  const std::string named = role_words + quoted(*file.path);
  const int line = file.line;
  // Another line's output, or its early target: one --early given to several lines is theirs.
  for (const naming_role role : {naming_role::output, naming_role::early, naming_role::part}) {
    std::vector<int> writers = lines_naming(files.groups, files.namings, file.place, role);
    std::erase(writers, line);
    if (!writers.empty())
      problems.push_back({line, named +
                                    (role == naming_role::output  ? " is also the output of "
                                     : role == naming_role::early ? " is also the early target of "
                                                                  : " is also a part written by ") +
                                    line_numbers(writers)});
  }
  std::vector<int> readers =
      lines_naming(files.groups, files.namings, file.place, naming_role::input);
  if (std::erase(readers, line) > 0) problems.push_back({line, named + " is one of its inputs"});
  if (!readers.empty())
    problems.push_back({line, named + " is an input of " + line_numbers(readers)});
  const place& at = files.places[file.place];
  if (is_same(at, files.list)) problems.push_back({line, named + " is the list itself"});
  if (files.report && is_same(at, *files.report))
    problems.push_back({line, named + " is the report"});
}

// The lines with an input that is the report, in order, once each.
std::vector<int> lines_reading(const shared_files& files, const other_place& report) {
  std::vector<int> lines;
  for (const naming& n : files.namings)
    if (!n.written() && is_same(files.places[n.place], report)) lines.push_back(n.line);
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

// Each line's files written, in line order, its output before its early target.
std::vector<std::uint32_t> files_written(const std::vector<naming>& namings) {
  std::vector<std::uint32_t> written;
  for (std::uint32_t i = 0; i < namings.size(); ++i)
    if (namings[i].written()) written.push_back(i);
  std::sort(written.begin(), written.end(), [&](std::uint32_t a, std::uint32_t b) {
    const naming& x = namings[a];
    const naming& y = namings[b];
    return x.line != y.line ? x.line < y.line : x.role < y.role;
  });
  return written;
}

void check_shared_files(const std::vector<conversion_line>& lines, const std::string& list_path,
                        const std::string& report_path, std::vector<list_problem>& problems) {
  path_keys keys;
  shared_files files;
  files.namings = namings_of(lines);
  files.places = locate_each(files.namings, keys);
  files.groups = groups_of(files.namings, files.places);
  files.list = place_of_list(list_path, keys);
  // The report is written where its path leads, a link that leads nowhere included.
  if (!report_path.empty()) {
    const place report = place_of(report_path, keys);
    files.report = other_place{report.key, report.identity};
  }
  if (files.report)
    for (const int line : lines_reading(files, *files.report))
      problems.push_back({line, "the report " + quoted(report_path) + " is one of its inputs"});
  const std::vector<std::uint32_t> written = files_written(files.namings);
  for (std::size_t i = 1; i < written.size(); ++i) {
    const naming& file = files.namings[written[i]];
    const naming& output = files.namings[written[i - 1]];
    if (file.role == naming_role::early &&
        is_same(files.places[file.place], files.places[output.place]))
      problems.push_back(
          {file.line, "the early target " + quoted(*file.path) + " is the output itself"});
  }
  for (const std::uint32_t i : written) check_written_file(files, files.namings[i], problems);
}

// ---- simulated rooms ----
// A line's sim: needs the room options and the speech's rate, as a single run's does.
std::optional<std::string> simulation_problem(const conversion_line& line,
                                              const file_request& base) {
  if (!is_simulated_response(line.response)) return std::nullopt;
  if (!base.recipe.simulated_room)
    return std::string(
        "the response 'sim:' simulates a room: give its sides (--room-x, --room-y, --room-z) and "
        "walls (--rt60, --absorption or --reflection)");
  if (base.rate == 0 && !is_audio(container_of(line.speech)))
    return describe(failure{failure_kind::rate_unknown, file_role::response, line.response, 0,
                            "a simulated room"});
  return std::nullopt;
}

// Room options given to a batch none of whose lines simulates a room would change nothing.
bool rooms_unused(const std::vector<conversion_line>& lines, const conversion_recipe& recipe) {
  return recipe.simulated_room &&
         std::none_of(lines.begin(), lines.end(), [](const conversion_line& line) {
           return is_simulated_response(line.response);
         });
}
// ---- end of simulated rooms ----

// A noise offset given to a batch none of whose lines has a noise would change nothing.
bool offset_unused(const std::vector<conversion_line>& lines, const conversion_recipe& recipe) {
  if (!recipe.noise_offset_given && !recipe.noise_offset.given()) return false;
  return std::none_of(lines.begin(), lines.end(),
                      [](const conversion_line& line) { return !line.recipe.noise.empty(); });
}

// Point noises go through another response of the line's room: its response must be drawn.
std::optional<std::string> refused_scene_of_line(const file_request& base,
                                                 const conversion_line& conversion) {
  if (base.recipe.noises.empty() && base.recipe.noise_report.empty()) return std::nullopt;
  file_request line = request_for(conversion.speech, conversion.response, conversion.output);
  line.recipe.early = conversion.recipe.early;
  line.recipe.reverberant = conversion.recipe.reverberant;
  line.recipe.noise_out = conversion.recipe.noise_out;
  line.recipe.report = base.recipe.report;
  line.recipe.noise_report = base.recipe.noise_report;
  line.response_field = conversion.response_field;
  line.recipe.noises = base.recipe.noises;
  line.sources = base.sources;
  return refused_scene(line);
}

// The parts written apart, as a single run refuses their names against the line's own files.
std::optional<std::string> refused_parts_of_line(const conversion_line& line, int rate) {
  if (line.recipe.reverberant.empty() && line.recipe.noise_out.empty()) return std::nullopt;
  file_request request = request_for(line.speech, line.response, line.output, {}, rate);
  request.recipe.noise = line.recipe.noise;
  request.recipe.early = line.recipe.early;
  request.recipe.reverberant = line.recipe.reverberant;
  request.recipe.noise_out = line.recipe.noise_out;
  if (auto f = refused_parts(request)) return describe(*f);
  return std::nullopt;
}

// An output or early target whose format can't hold the samples asked, as a single run refuses it.
std::optional<std::string> refused_format_of_line(const conversion_recipe& recipe,
                                                  const conversion_line& line) {
  if (recipe.format == sample_format::s16) return std::nullopt;
  file_request request = request_for(line.speech, line.response, line.output);
  request.recipe.format = recipe.format;
  request.recipe.early = line.recipe.early;
  return refused_format(request);
}

}  // namespace

checked_list check_list(std::vector<list_line> lines, const std::string& list_path,
                        const file_request& base) {
  const conversion_recipe& recipe = base.recipe;
  const int rate = base.rate;
  checked_list checked;
  std::vector<conversion_line> well_formed;
  well_formed.reserve(lines.size());
  for (list_line& line : lines) {
    if (const auto problem = field_problem(line)) {
      checked.problems.push_back({line.number, *problem});
      continue;
    }
    conversion_line conversion = with_optional_fields({line.number,
                                                       std::move(line.fields[0]),
                                                       std::move(line.fields[1]),
                                                       std::move(line.fields[2]),
                                                       {},
                                                       {}},
                                                      line, recipe);
    std::vector<std::string>().swap(line.fields);
    // A drawn response is checked as the path drawn, against every other line's files.
    if (auto refused = refused_response_field(base.sources.get(), conversion.response)) {
      checked.problems.push_back({line.number, *refused});
      continue;
    }
    if (drawn_room(conversion.response)) conversion.response_field = conversion.response;
    if (auto refused = refused_scene_of_line(base, conversion)) {
      checked.problems.push_back({line.number, *refused});
      continue;
    }
    if (auto refused = refused_format_of_line(recipe, conversion)) {
      checked.problems.push_back({line.number, *refused});
      continue;
    }
    conversion.response =
        chosen_response_of(conversion.response, base.sources.get(), recipe, conversion.output).path;
    for (const auto& problem :
         {refused_name(conversion, rate), refused_early(conversion, rate),
          refused_parts_of_line(conversion, rate),
          recipe.noises.empty() ? noise_problem(conversion) : std::nullopt,
          report_problem(conversion, recipe), simulation_problem(conversion, base)})
      if (problem) checked.problems.push_back({line.number, *problem});
    well_formed.push_back(std::move(conversion));
  }
  std::vector<list_line>().swap(lines);
  if (offset_unused(well_formed, recipe))
    checked.problems.push_back({0, "--noise-offset goes with a noise, and no line has one"});
  if (rooms_unused(well_formed, recipe))
    checked.problems.push_back(
        {0, "the room options go with a response of sim: (or --simulate), and no line has one"});
  check_shared_files(well_formed, list_path, recipe.report, checked.problems);
  std::stable_sort(
      checked.problems.begin(), checked.problems.end(),
      [](const list_problem& a, const list_problem& b) { return a.number < b.number; });
  if (checked.problems.empty()) checked.conversions = std::move(well_formed);
  return checked;
}

}  // namespace tivorna
