#include "cli/command_line.h"

#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "cli/option_table.h"
#include "cli/room_options.h"
#include "convert/recipe.h"

namespace tivorna {

namespace {

// The row of the option written as arg: "--name", "--name=value", or the short name.
const option_row* row_of(std::string_view arg) {
  for (const option_row& row : option_table) {
    if (arg == row.name || (!row.short_name.empty() && arg == row.short_name)) return &row;
    if (row.takes_value() && arg.size() > row.name.size() &&
        arg.substr(0, row.name.size()) == row.name && arg[row.name.size()] == '=')
      return &row;
  }
  return nullptr;
}

struct option_reader {
  option_reader(int count, const char* const* words) : argc(count), argv(words) {}
  option_reader(const option_reader&) = delete;
  option_reader& operator=(const option_reader&) = delete;

  int argc;
  const char* const* argv;
  int next = 1;
  command parsed;
  option_target target{parsed};
  bool batch_only_seen = false;
  bool batch_only_rows_besides_pools = false;
  std::set<std::string_view> given;     // the options with a value met so far
  std::vector<std::string_view> named;  // every option met, as its row names it

  // The first refusal wins: later ones leave the message alone, so the user sees the leftmost bad
  // option. Reading goes on afterwards, which lets a later --help still be noticed.
  void refuse(std::string why) {
    if (parsed.kind != command_kind::refused) {
      parsed.kind = command_kind::refused;
      parsed.error = std::move(why);
    }
  }

  // The value of an option: "--name=value" or "--name value".
  std::optional<std::string_view> value_of(std::string_view name, std::string_view arg) {
    if (arg.size() > name.size() && arg[name.size()] == '=') return arg.substr(name.size() + 1);
    // The next argument is taken whatever it looks like, so "--noise --help" names a file called
    // --help.
    if (next < argc) return std::string_view(argv[next++]);
    refuse("option '" + std::string(name) + "' needs a value");
    return std::nullopt;
  }

  void option(std::string_view arg) {
    const option_row* row = row_of(arg);
    if (row == nullptr) return refuse("unknown option '" + std::string(arg) + "'");
    named.push_back(row->name);
    if (row->group == option_group::batch && row->parse != option_parsers::batch)
      batch_only_seen = true;
    // A pool takes --jobs and --shard as a batch does.
    if (row->group == option_group::batch && row->parse != option_parsers::batch &&
        row->parse != option_parsers::jobs && row->parse != option_parsers::shard)
      batch_only_rows_besides_pools = true;
    std::string_view value;
    if (row->takes_value()) {
      const auto text = value_of(row->name, arg);
      if (!text) return;
      // The last of two values would silently win: --noise a --noise b mixes b alone.
      if (!given.insert(row->name).second && !row->repeatable)
        return refuse("option '" + std::string(row->name) +
                      "' is given more than once; it takes one value");
      value = *text;
    }
    if (const auto wanted = row->parse(target, value))
      refuse("bad value '" + std::string(value) + "' for " + std::string(row->name) + ": " +
             *wanted);
  }
};

// An argument after the third path that a user may have meant as an option.
bool looks_like_option(std::string_view arg) {
  return arg.size() > 1 && arg[0] == '-' && arg != "--";
}

// In a single run the noise and its ratio come together; a batch's lines may give either.
const char* missing_recipe_option(const conversion_recipe& recipe) {
  switch (problem_of(recipe)) {
    case recipe_problem::noise_without_snr:
      return "--noise needs --snr DB";
    case recipe_problem::snr_without_noise:
      return "--snr goes with --noise FILE";
    case recipe_problem::offset_without_noise:
      return "--noise-offset goes with --noise FILE";
    case recipe_problem::none:
      break;
  }
  return nullptr;
}

// The room set's, the measures' and the noise scenes' options, each with what it goes with.
const char* missing_room_option(const conversion_recipe& recipe) {
  if (!recipe.noises.empty() && !recipe.noise.empty()) return "--noises goes without --noise";
  if (!recipe.noises.empty() && !recipe.snr) return "--noises needs --snr DB";
  if (recipe.measures && recipe.report.empty()) return "--measures goes with --report FILE";
  if (!recipe.room_filters.empty() && recipe.rooms.empty())
    return "--room-filter goes with --rooms FILE";
  return nullptr;
}

// --measure converts nothing: it takes the rate of raw responses and the report, no other option.
std::optional<std::string> measure_problem(const std::vector<std::string_view>& named,
                                           const command& parsed) {
  for (const std::string_view name : named)
    if (name != "--measure" && name != "--rate" && name != "--report")
      return "--measure takes only --rate and --report, not " + std::string(name);
  if (parsed.paths.empty()) return std::string("--measure needs at least one response");
  return std::nullopt;
}

}  // namespace

command parse_command_line(int argc, const char* const* argv) {
  option_reader reader(argc, argv);
  reader.parsed.request.settings.threads = 0;  // as the run decides, unless --threads says
  while (reader.next < argc) {
    const std::string_view arg = argv[reader.next];
    const bool an_option = (arg.size() >= 2 && arg.substr(0, 2) == "--") || row_of(arg) != nullptr;
    if (!an_option) break;
    ++reader.next;
    if (arg == "--") break;
    reader.option(arg);
  }
  command& parsed = reader.parsed;
  for (int i = reader.next; i < argc; ++i) {
    parsed.paths.emplace_back(argv[i]);
    if (parsed.paths.size() > 3 && looks_like_option(parsed.paths.back()))
      parsed.ignored.push_back(parsed.paths.back());
  }

  const option_target& target = reader.target;
  if (target.help) {
    parsed.kind = command_kind::help;
  } else if (target.version) {
    parsed.kind = command_kind::version;
  } else if (parsed.kind == command_kind::refused) {
  } else if (target.measure) {
    parsed.kind = command_kind::measure;
    if (auto problem = measure_problem(reader.named, parsed)) reader.refuse(*problem);
  } else if (const auto rooms = room_options_refusal(parsed, target.batch)) {
    reader.refuse(*rooms);
  } else if (parsed.pool_count != 0) {
    parsed.kind = command_kind::simulate;
    if (reader.batch_only_rows_besides_pools)
      reader.refuse("--skip-existing, --progress and --memory go with --batch");
  } else if (const char* missing = missing_room_option(parsed.request.recipe)) {
    reader.refuse(missing);
  } else if (target.batch) {
    parsed.kind = command_kind::batch;
    if (!parsed.paths.empty())
      reader.refuse("--batch takes its conversions from the list, not paths");
  } else if (reader.batch_only_seen) {
    reader.refuse(batch_only_options() + " go with --batch");
  } else if (const char* missing = parsed.request.recipe.noises.empty()
                                       ? missing_recipe_option(parsed.request.recipe)
                                       : nullptr) {
    reader.refuse(missing);
  } else {
    parsed.kind = parsed.paths.size() < 3 ? command_kind::usage : command_kind::convert;
  }
  return parsed;
}

}  // namespace tivorna
