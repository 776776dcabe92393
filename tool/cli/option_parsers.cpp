// Each option's value into the command: one function an option, named in the option table.
#include <charconv>
#include <cstdint>
#include <variant>

#include "cli/option_table.h"
#include "convert/limits.h"
#include "convert/snr_text.h"
#include "core/sample_format.h"
#include "rooms/room_filter.h"
#include "scenes/scene_draws.h"
#include "scenes/scene_stage.h"
#include "simulation/room_draw.h"

namespace tivorna::option_parsers {

namespace {

// The whole text must be the number: from_chars skips no spaces and takes no plus sign, and
// stopping short of the end refuses "12x". Empty text and a value too large for T come back as
// errors, so nothing wraps.
template <class T>
std::optional<T> whole_number(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Both bounds are included. The target is written only once the value has passed, so a refused
// value leaves the earlier setting in place, and the caller's wanted words come back for the
// message.
template <class T>
std::optional<std::string> number(std::string_view text, T low, T high, T& out,
                                  std::string wanted) {
  const auto value = whole_number<T>(text);
  if (!value || *value < low || *value > high) return wanted;
  out = *value;
  return std::nullopt;
}

// Built from the same limit that is handed to number(), so the message and the check can't drift
// apart.
std::string from_one_to(int high) { return "a whole number from 1 to " + std::to_string(high); }

// A size in bytes, with an optional K, M, G or T (powers of 1024), e.g. 512M or 4G.
std::optional<std::size_t> byte_size(std::string_view text) {
  std::size_t unit = 1;
  if (!text.empty()) {
    const std::string_view units = "KMGT";
    if (const std::size_t at = units.find(text.back()); at != std::string_view::npos) {
      // The index is 0 for K up to 3 for T, which gives shifts of 10, 20, 30 and 40: "4G" becomes
      // 4 << 30 = 4294967296. With the letter cut off, "G" alone leaves empty digits and is
      // refused below.
      unit = std::size_t{1} << (10 * (at + 1));
      text.remove_suffix(1);
    }
  }
  const auto count = whole_number<std::size_t>(text);
  // Dividing the limit by the unit finds an overflow before the multiplication below could wrap.
  if (!count || *count == 0 || *count > SIZE_MAX / unit) return std::nullopt;
  return *count * unit;
}

// Empty text is refused because an empty string stands for "not given" later on: run_measure sends
// its table to standard output when the report's path is empty.
std::optional<std::string> path(std::string_view text, std::string& out) {
  if (text.empty()) return std::string("a path");
  out = std::string(text);
  return std::nullopt;
}

// These two return references into the caller's command, so the parsers below write straight
// through to it.
conversion_recipe& recipe_of(option_target& t) { return t.parsed.request.recipe; }
conversion_settings& settings_of(option_target& t) { return t.parsed.request.settings; }

}  // namespace

std::optional<std::string> rate(option_target& t, std::string_view value) {
  return number<int>(value, 1, max_rate, t.parsed.request.rate, "frames a second, a whole number");
}

// A flag's parser leaves its value unnamed and has nothing to refuse.
std::optional<std::string> align(option_target& t, std::string_view) {
  settings_of(t).align = true;
  return std::nullopt;
}

std::optional<std::string> level(option_target& t, std::string_view value) {
  if (value == "peak") {
    settings_of(t).level = level_rule::peak;
  } else if (value == "speech") {
    settings_of(t).level = level_rule::speech;
  } else {
    return std::string("peak or speech");
  }
  return std::nullopt;
}

std::optional<std::string> threads(option_target& t, std::string_view value) {
  return number<int>(value, 1, max_threads, settings_of(t).threads, from_one_to(max_threads));
}

std::optional<std::string> no_plan_cache(option_target& t, std::string_view) {
  // The option is a negative and the field a positive, hence false.
  t.parsed.keep_plans = false;
  return std::nullopt;
}

std::optional<std::string> noise(option_target& t, std::string_view value) {
  return path(value, recipe_of(t).noise);
}

std::optional<std::string> snr(option_target& t, std::string_view value) {
  const auto choice = snr_of(value);
  if (!choice) return std::string("a ratio in dB, or LOW:HIGH with LOW <= HIGH");
  recipe_of(t).snr = *choice;
  return std::nullopt;
}

std::optional<std::string> noise_offset(option_target& t, std::string_view value) {
  conversion_recipe& recipe = recipe_of(t);
  // The word is tried before the number. The pair is whether to draw, then the seconds: "random"
  // stores true and 0, "2.5" stores false and 2.5.
  if (value == "random") {
    recipe.noise_offset = {true, 0};
  } else if (const auto seconds = real_number(value)) {
    recipe.noise_offset = {false, *seconds};
  } else {
    return std::string("seconds, or random");
  }
  // A given offset of 0 looks the same as the default, so this flag is what tells them apart. It
  // is reached only when the value was accepted.
  recipe.noise_offset_given = true;
  return std::nullopt;
}

// The bounds are the type's whole range, so a refusal here comes from the text's form or from
// overflow.
std::optional<std::string> seed(option_target& t, std::string_view value) {
  return number<std::uint64_t>(value, 0, UINT64_MAX, recipe_of(t).seed,
                               "a whole number from 0 to 18446744073709551615");
}

std::optional<std::string> early(option_target& t, std::string_view value) {
  return path(value, recipe_of(t).early);
}

std::optional<std::string> reverberant(option_target& t, std::string_view value) {
  return path(value, recipe_of(t).reverberant);
}

std::optional<std::string> noise_out(option_target& t, std::string_view value) {
  return path(value, recipe_of(t).noise_out);
}

std::optional<std::string> resample(option_target& t, std::string_view) {
  recipe_of(t).resample = true;
  return std::nullopt;
}

// Leaves the recipe's resample flag as it was; that this option implies resampling has to come
// from whoever reads the recipe.
std::optional<std::string> output_rate(option_target& t, std::string_view value) {
  return number<int>(value, 1, max_rate, recipe_of(t).output_rate,
                     "frames a second, a whole number");
}

std::optional<std::string> report(option_target& t, std::string_view value) {
  return path(value, recipe_of(t).report);
}

std::optional<std::string> fast(option_target& t, std::string_view) {
  settings_of(t).fast = true;
  return std::nullopt;
}

std::optional<std::string> help(option_target& t, std::string_view) {
  t.help = true;
  return std::nullopt;
}

std::optional<std::string> version(option_target& t, std::string_view) {
  t.version = true;
  return std::nullopt;
}

// The flag marks the kind of run, apart from the list's name, which is stored as it stands, "-"
// included.
std::optional<std::string> batch(option_target& t, std::string_view value) {
  t.batch = true;
  t.parsed.batch.list = std::string(value);
  return std::nullopt;
}

std::optional<std::string> jobs(option_target& t, std::string_view value) {
  return number<int>(value, 1, max_jobs, t.parsed.batch.jobs, from_one_to(max_jobs));
}

std::optional<std::string> skip_existing(option_target& t, std::string_view) {
  t.parsed.batch.skip_existing = true;
  return std::nullopt;
}

std::optional<std::string> shard(option_target& t, std::string_view value) {
  const std::size_t slash = value.find('/');
  // Without a slash the cut takes the whole text, so "3" still gives a K, and it is the missing N
  // that refuses it. "2/3/4" leaves "3/4" for N, which isn't a whole number.
  const auto k = whole_number<int>(value.substr(0, slash));
  const auto n =
      slash == std::string_view::npos ? std::nullopt : whole_number<int>(value.substr(slash + 1));
  // N is tested as well as K, and both must pass before either field is written, so the stored
  // pair satisfies 1 <= K <= N.
  if (!k || !n || *n < 1 || *k < 1 || *k > *n) return std::string("K/N with 1 <= K <= N");
  t.parsed.batch.shard = *k;
  t.parsed.batch.shards = *n;
  return std::nullopt;
}

std::optional<std::string> progress(option_target& t, std::string_view) {
  t.parsed.batch.progress = progress_mode::shown;
  return std::nullopt;
}

std::optional<std::string> no_progress(option_target& t, std::string_view) {
  t.parsed.batch.progress = progress_mode::hidden;
  return std::nullopt;
}

std::optional<std::string> memory(option_target& t, std::string_view value) {
  const auto bytes = byte_size(value);
  if (!bytes) return std::string("a size such as 4G or 512M");
  t.parsed.batch.memory_budget = *bytes;
  return std::nullopt;
}

// ---- simulated rooms ----
namespace {

// Makes the room with its defaults on first use and returns the same one afterwards, so the room
// options may come in whatever order and add to each other. A recipe that holds a room has met at
// least one of them.
room_ranges& room_of(option_target& t) {
  std::optional<room_ranges>& room = recipe_of(t).simulated_room;
  if (!room) room.emplace();
  return *room;
}

// Real numbers separated by sep: "1,2,3".
std::optional<std::vector<double>> real_numbers(std::string_view text, char sep) {
  std::vector<double> values;
  // For "5,4,3" the cuts start at 0, 2 and 4. At the last piece end is npos, the length wraps to a
  // huge count, and substr clips it to the rest of the text.
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(sep, start);
    const auto v = real_number(text.substr(start, end - start));
    if (!v) return std::nullopt;
    values.push_back(*v);
    // A list that is returned holds at least one value, which range_of relies on for front() and
    // back().
    if (end == std::string_view::npos) return values;
    start = end + 1;
  }
}

// A number, or LOW:HIGH with LOW <= HIGH.
std::optional<value_range> range_of(std::string_view text) {
  const auto values = real_numbers(text, ':');
  if (!values || values->size() > 2) return std::nullopt;
  // With one number front and back are the same element, so "0.4" becomes the range 0.4 to 0.4,
  // and "0.3:0.6" keeps both ends.
  const value_range r{values->front(), values->back()};
  // Written as a negation so that a NaN at either end, which compares false, is refused too.
  if (!(r.low <= r.high)) return std::nullopt;
  return r;
}

// The axis is 0, 1 or 2 and indexes both the size and the mark that this side was given. The mark
// is needed because another room option may have made the room with its default sizes.
std::optional<std::string> side(option_target& t, std::string_view value, int axis) {
  const auto r = range_of(value);
  if (!r) return std::string("metres, or LOW:HIGH with LOW <= HIGH");
  room_of(t).size[static_cast<std::size_t>(axis)] = *r;
  t.parsed.rooms_given.sides[axis] = true;
  return std::nullopt;
}

// The three wall options share this: the last one read sets the rule, and each fills its own
// field.
std::optional<std::string> walls(option_target& t, std::string_view value, wall_rule rule) {
  room_ranges& room = room_of(t);
  // Counts how many wall options were met, so that giving none, or more than one, can be told from
  // the rule alone.
  ++t.parsed.rooms_given.walls;
  room.walls = rule;
  if (rule == wall_rule::reflection) {
    const auto b = real_numbers(value, ',');
    // There must be six numbers, neither fewer nor more, before the copy into the fixed array.
    if (!b || b->size() != 6) return std::string("six reflection factors B1,...,B6");
    std::copy(b->begin(), b->end(), room.reflection.begin());
    return std::nullopt;
  }
  const auto r = range_of(value);
  if (!r) return std::string("a number, or LOW:HIGH with LOW <= HIGH");
  (rule == wall_rule::rt60 ? room.rt60 : room.absorption) = *r;
  return std::nullopt;
}

// Whether the point lies inside the room isn't judged here: the sides may come later on the
// command line, or be drawn from a range.
std::optional<std::string> point(std::string_view value, std::optional<point3>& out) {
  const auto p = real_numbers(value, ',');
  if (!p || p->size() != 3) return std::string("three numbers X,Y,Z in metres");
  out = point3{(*p)[0], (*p)[1], (*p)[2]};
  return std::nullopt;
}

std::optional<std::string> metres(std::string_view value, double& out) {
  const auto v = real_number(value);
  if (!v) return std::string("metres");
  out = *v;
  return std::nullopt;
}

}  // namespace

// The pool's count and folder sit on the command itself, beside the request, not in the conversion
// recipe.
std::optional<std::string> simulate(option_target& t, std::string_view value) {
  return number<int>(value, 1, 99999999, t.parsed.pool_count, "a whole number from 1 to 99999999");
}

std::optional<std::string> out(option_target& t, std::string_view value) {
  return path(value, t.parsed.pool_directory);
}

std::optional<std::string> room_x(option_target& t, std::string_view value) {
  return side(t, value, 0);
}
std::optional<std::string> room_y(option_target& t, std::string_view value) {
  return side(t, value, 1);
}
std::optional<std::string> room_z(option_target& t, std::string_view value) {
  return side(t, value, 2);
}

std::optional<std::string> rt60(option_target& t, std::string_view value) {
  return walls(t, value, wall_rule::rt60);
}
std::optional<std::string> absorption(option_target& t, std::string_view value) {
  return walls(t, value, wall_rule::absorption);
}
std::optional<std::string> reflection(option_target& t, std::string_view value) {
  return walls(t, value, wall_rule::reflection);
}

std::optional<std::string> sound_speed(option_target& t, std::string_view value) {
  const auto v = real_number(value);
  if (!v) return std::string("metres a second");
  room_of(t).sound_speed = *v;
  return std::nullopt;
}

std::optional<std::string> source(option_target& t, std::string_view value) {
  return point(value, room_of(t).source);
}

std::optional<std::string> mic(option_target& t, std::string_view value) {
  return point(value, room_of(t).mic);
}

std::optional<std::string> wall_distance(option_target& t, std::string_view value) {
  return metres(value, room_of(t).wall_distance);
}

std::optional<std::string> min_distance(option_target& t, std::string_view value) {
  return metres(value, room_of(t).min_distance);
}

std::optional<std::string> array(option_target& t, std::string_view value) {
  const std::string text(value);
  // A shape is tried first, so a file whose name reads as a shape can't be reached under that
  // name.
  if (auto shape = parse_array_shape(text)) {
    room_of(t).array = *shape;
    return std::nullopt;
  }
  // Text that begins like a shape but didn't parse gets the shape's own wording, instead of a
  // complaint about a file that nobody meant to name.
  if (text.rfind("circular:", 0) == 0 || text.rfind("linear:", 0) == 0)
    return std::string("circular:N:R or linear:N:D, N a whole number and R, D metres");
  // The offsets are read now, while the options are parsed, and the recipe keeps the layout, not
  // the file's name. A failure returns its description in place of the usual words for what is
  // wanted.
  auto read = read_array_offsets(text);
  if (auto* f = std::get_if<simulation_failure>(&read)) return describe(*f);
  room_of(t).array = std::get<array_layout>(read);
  return std::nullopt;
}

std::optional<std::string> sim_length(option_target& t, std::string_view value) {
  const auto v = real_number(value);
  if (!v) return std::string("seconds");
  room_of(t).length = *v;
  return std::nullopt;
}

// The upper bound is 1 << 20 = 1048576.
std::optional<std::string> max_order(option_target& t, std::string_view value) {
  return number<int>(value, 0, 1 << 20, room_of(t).max_order, "a whole number, 0 or more");
}

std::optional<std::string> high_pass(option_target& t, std::string_view value) {
  if (value == "on") {
    room_of(t).high_pass = true;
  } else if (value == "off") {
    room_of(t).high_pass = false;
  } else {
    return std::string("on or off");
  }
  return std::nullopt;
}
// ---- end of simulated rooms ----

std::optional<std::string> measure(option_target& t, std::string_view) {
  // Set on the target because it changes what the run is, while the similarly named measures()
  // below sets a recipe flag for more report columns.
  t.measure = true;
  return std::nullopt;
}

std::optional<std::string> measures(option_target& t, std::string_view) {
  recipe_of(t).measures = true;
  return std::nullopt;
}

std::optional<std::string> rooms(option_target& t, std::string_view value) {
  return path(value, recipe_of(t).rooms);
}

std::optional<std::string> room_filter(option_target& t, std::string_view value) {
  // Inside this namespace the bare name room_filter is this function, so the type needs its
  // namespace in front.
  std::variant<tivorna::room_filter, std::string> filter = parse_room_filter(value);
  if (std::holds_alternative<std::string>(filter))
    return std::string("MEASURE=LOW:HIGH, MEASURE t60_s, drr_db or c50_db, LOW <= HIGH");
  // Appended, not assigned, so repeated options add up in the order given.
  recipe_of(t).room_filters.push_back(std::get<tivorna::room_filter>(filter));
  return std::nullopt;
}

std::optional<std::string> noises(option_target& t, std::string_view value) {
  return path(value, recipe_of(t).noises);
}

// Zero is a valid count, so the result is tested for being absent, not for being zero.
std::optional<std::string> noise_count(option_target& t, std::string_view value) {
  const auto count = noise_count_of(value);
  if (!count) return std::string("N or LOW:HIGH, whole numbers from 0 to 64");
  recipe_of(t).count = *count;
  return std::nullopt;
}

// Reads the same forms as snr but fills its own field; falling back to the ratio of --snr when
// this is left out isn't done here.
std::optional<std::string> foreground_snr(option_target& t, std::string_view value) {
  const auto choice = snr_of(value);
  if (!choice) return std::string("a ratio in dB, or LOW:HIGH with LOW <= HIGH");
  recipe_of(t).foreground_snr = *choice;
  return std::nullopt;
}

std::optional<std::string> snr_measured_as(option_target& t, std::string_view value) {
  const auto reference = snr_reference_named(value);
  if (!reference) return std::string("each or total");
  recipe_of(t).snr_of = *reference;
  return std::nullopt;
}

std::optional<std::string> foreground_max(option_target& t, std::string_view value) {
  // The test asks whether a value came back; the bounds in the message are applied inside
  // foreground_max_of.
  const auto seconds = foreground_max_of(value);
  if (!seconds) return std::string("seconds, a finite number above 0");
  recipe_of(t).foreground_max = *seconds;
  return std::nullopt;
}

std::optional<std::string> noise_report(option_target& t, std::string_view value) {
  return path(value, recipe_of(t).noise_report);
}

// Which formats a file type can hold isn't checked here, since the output's path may not be known
// yet.
std::optional<std::string> sample_format_of(option_target& t, std::string_view value) {
  const auto format = sample_format_named(value);
  if (!format) return std::string("s16, s24 or f32");
  recipe_of(t).format = *format;
  return std::nullopt;
}

}  // namespace tivorna::option_parsers
