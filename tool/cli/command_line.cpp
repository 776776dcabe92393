#include "cli/command_line.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "convert/limits.h"
#include "convert/recipe.h"
#include "convert/snr_text.h"

namespace tivorna {

namespace {

template <class T>
std::optional<T> whole_number(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A size in bytes, with an optional K, M, G or T (powers of 1024), e.g. 512M or 4G.
std::optional<std::size_t> byte_size(std::string_view text) {
  std::size_t unit = 1;
  if (!text.empty()) {
    const std::string_view units = "KMGT";
    if (const std::size_t at = units.find(text.back()); at != std::string_view::npos) {
      unit = std::size_t{1} << (10 * (at + 1));
      text.remove_suffix(1);
    }
  }
  const auto count = whole_number<std::size_t>(text);
  if (!count || *count == 0 || *count > SIZE_MAX / unit) return std::nullopt;
  return *count * unit;
}

struct option_reader {
  int argc;
  const char* const* argv;
  int next = 1;
  command parsed;

  void refuse(std::string why) {
    if (parsed.kind != command_kind::refused) {
      parsed.kind = command_kind::refused;
      parsed.error = std::move(why);
    }
  }

  // The value of an option: "--name=value" or "--name value".
  std::optional<std::string_view> value_of(std::string_view name, std::string_view arg) {
    if (arg.size() > name.size() && arg[name.size()] == '=') return arg.substr(name.size() + 1);
    if (next < argc) return std::string_view(argv[next++]);
    refuse("option '" + std::string(name) + "' needs a value");
    return std::nullopt;
  }

  void bad_value(std::string_view name, std::string_view value, std::string_view wanted) {
    refuse("bad value '" + std::string(value) + "' for " + std::string(name) + ": " +
           std::string(wanted));
  }

  template <class T>
  void number(std::string_view name, std::string_view arg, T low, T high, T& out,
              const std::string& wanted) {
    const auto text = value_of(name, arg);
    if (!text) return;
    const auto value = whole_number<T>(*text);
    if (!value || *value < low || *value > high) return bad_value(name, *text, wanted);
    out = *value;
  }

  void shard(std::string_view arg) {
    const auto text = value_of("--shard", arg);
    if (!text) return;
    const std::size_t slash = text->find('/');
    const auto k = whole_number<int>(text->substr(0, slash));
    const auto n =
        slash == std::string_view::npos ? std::nullopt : whole_number<int>(text->substr(slash + 1));
    if (!k || !n || *n < 1 || *k < 1 || *k > *n)
      return bad_value("--shard", *text, "K/N with 1 <= K <= N");
    parsed.batch.shard = *k;
    parsed.batch.shards = *n;
  }

  void level(std::string_view arg) {
    const auto text = value_of("--level", arg);
    if (!text) return;
    if (*text == "peak") {
      parsed.request.settings.level = level_rule::peak;
    } else if (*text == "speech") {
      parsed.request.settings.level = level_rule::speech;
    } else {
      bad_value("--level", *text, "peak or speech");
    }
  }

  void path(std::string_view name, std::string_view arg, std::string& out) {
    const auto text = value_of(name, arg);
    if (!text) return;
    if (text->empty()) return bad_value(name, *text, "a path");
    out = std::string(*text);
  }

  void snr(std::string_view arg) {
    const auto text = value_of("--snr", arg);
    if (!text) return;
    const auto choice = snr_of(*text);
    if (!choice) return bad_value("--snr", *text, "a ratio in dB, or LOW:HIGH with LOW <= HIGH");
    parsed.request.recipe.snr = *choice;
  }

  void noise_offset(std::string_view arg) {
    const auto text = value_of("--noise-offset", arg);
    if (!text) return;
    noise_offset_choice& offset = parsed.request.recipe.noise_offset;
    if (*text == "random") {
      offset.random = true;
      parsed.request.recipe.noise_offset_given = true;
      return;
    }
    const auto seconds = real_number(*text);
    if (!seconds) return bad_value("--noise-offset", *text, "seconds, or random");
    offset = {false, *seconds};
    parsed.request.recipe.noise_offset_given = true;
  }

  void memory(std::string_view arg) {
    const auto text = value_of("--memory", arg);
    if (!text) return;
    const auto bytes = byte_size(*text);
    if (!bytes) return bad_value("--memory", *text, "a size such as 4G or 512M");
    parsed.batch.memory_budget = *bytes;
  }

  static bool named(std::string_view arg, std::string_view name) {
    return arg == name || (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                           arg[name.size()] == '=');
  }

  void option(std::string_view arg, bool& batch_only_seen) {
    if (arg == "--help") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--align") {
      parsed.request.settings.align = true;
    } else if (arg == "--fast") {
      parsed.request.settings.fast = true;
    } else if (named(arg, "--level")) {
      level(arg);
    } else if (named(arg, "--rate")) {
      number<int>("--rate", arg, 1, max_rate, parsed.request.rate,
                  "frames a second, a whole number");
    } else if (named(arg, "--threads")) {
      number<int>("--threads", arg, 1, max_threads, parsed.request.settings.threads,
                  "a whole number from 1 to " + std::to_string(max_threads));
    } else if (arg == "--no-plan-cache") {
      parsed.keep_plans = false;
    } else if (named(arg, "--noise")) {
      path("--noise", arg, parsed.request.recipe.noise);
    } else if (named(arg, "--snr")) {
      snr(arg);
    } else if (named(arg, "--noise-offset")) {
      noise_offset(arg);
    } else if (named(arg, "--seed")) {
      number<std::uint64_t>("--seed", arg, 0, UINT64_MAX, parsed.request.recipe.seed,
                            "a whole number from 0 to 18446744073709551615");
    } else if (named(arg, "--early")) {
      path("--early", arg, parsed.request.recipe.early);
    } else if (arg == "--resample") {
      parsed.request.recipe.resample = true;
    } else if (named(arg, "--report")) {
      path("--report", arg, parsed.request.recipe.report);
    } else if (named(arg, "--batch")) {
      if (const auto list = value_of("--batch", arg)) {
        batch = true;
        parsed.batch.list = std::string(*list);
      }
    } else if (named(arg, "--jobs")) {
      batch_only_seen = true;
      number<int>("--jobs", arg, 1, max_jobs, parsed.batch.jobs,
                  "a whole number from 1 to " + std::to_string(max_jobs));
    } else if (arg == "--skip-existing") {
      batch_only_seen = true;
      parsed.batch.skip_existing = true;
    } else if (named(arg, "--shard")) {
      batch_only_seen = true;
      shard(arg);
    } else if (arg == "--progress" || arg == "--no-progress") {
      batch_only_seen = true;
      parsed.batch.progress = arg == "--progress" ? progress_mode::shown : progress_mode::hidden;
    } else if (named(arg, "--memory")) {
      batch_only_seen = true;
      memory(arg);
    } else {
      refuse("unknown option '" + std::string(arg) + "'");
    }
  }

  bool help = false;
  bool version = false;
  bool batch = false;
};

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

}  // namespace

command parse_command_line(int argc, const char* const* argv) {
  option_reader reader{argc, argv, 1, {}};
  reader.parsed.request.settings.threads = 0;  // as the run decides, unless --threads says
  bool batch_only_seen = false;
  while (reader.next < argc) {
    const std::string_view arg = argv[reader.next];
    if (arg.size() < 2 || arg.substr(0, 2) != "--") break;
    ++reader.next;
    if (arg == "--") break;
    reader.option(arg, batch_only_seen);
  }
  for (int i = reader.next; i < argc; ++i) reader.parsed.paths.emplace_back(argv[i]);

  command& parsed = reader.parsed;
  if (reader.help) {
    parsed.kind = command_kind::help;
  } else if (reader.version) {
    parsed.kind = command_kind::version;
  } else if (parsed.kind == command_kind::refused) {
  } else if (reader.batch) {
    parsed.kind = command_kind::batch;
    if (!parsed.paths.empty())
      reader.refuse("--batch takes its conversions from the list, not paths");
  } else if (batch_only_seen) {
    reader.refuse("--jobs, --skip-existing, --shard, --progress and --memory go with --batch");
  } else if (const char* missing = missing_recipe_option(parsed.request.recipe)) {
    reader.refuse(missing);
  } else {
    parsed.kind = parsed.paths.size() < 3 ? command_kind::usage : command_kind::convert;
  }
  return parsed;
}

}  // namespace tivorna
