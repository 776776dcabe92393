/*
 * Turns the text of a noise list into a noise_list, or into the place and reason of the first
 * refusal. parse_noise_list has noise_of_line check each split line by itself, then checks it
 * against the noises already accepted: no repeated name, and a weight sum that stays finite. One
 * table of kinds serves both reading a word and naming a kind.
 */
#include "scenes/noise_list.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "io/list_lines.h"

namespace tivorna {

namespace {

// Both lookups scan this table, but the refusal in noise_of_line spells the words out by hand, so
// a new kind needs a row here, a larger array size and a change to that message.
constexpr std::array<std::pair<noise_kind, std::string_view>, 4> kind_words{{
    {noise_kind::background, "background"},
    {noise_kind::foreground, "foreground"},
    {noise_kind::point_background, "point-background"},
    {noise_kind::point_foreground, "point-foreground"},
}};

// The noise a line names, or why it can't be one.
std::variant<listed_noise, std::string> noise_of_line(const listed_line& line) {
  const int number = line.number;
  const std::vector<std::string_view>& fields = line.fields;
  if (fields.size() != 3 && fields.size() != 4)
    return "a noise's line has 3 or 4 tab-separated fields (NAME, PATH, KIND, WEIGHT), not " +
           std::to_string(fields.size());
  if (fields[0].empty()) return std::string("the noise's name is empty");
  if (fields[1].empty()) return std::string("the noise's path is empty");
  const std::optional<noise_kind> kind = kind_of_word(fields[2]);
  if (!kind)
    return "no kind of noise is called '" + std::string(fields[2]) +
           "': background, foreground, point-background or point-foreground";
  // The weight starts at 1, which a line of three fields keeps; a fourth field that is present but
  // empty is refused, as no number can be read from it.
  listed_noise noise{std::string(fields[0]), std::string(fields[1]), *kind, 1, number};
  if (fields.size() == 4) {
    const std::optional<double> weight = positive_number(fields[3]);
    if (!weight)
      return "the weight '" + std::string(fields[3]) + "' is not a finite number above 0";
    noise.weight = *weight;
  }
  return noise;
}

const listed_noise* named(const noise_list& list, std::string_view name) {
  for (const listed_noise& n : list.noises)
    if (n.name == name) return &n;
  return nullptr;
}

}  // namespace

std::string_view kind_word(noise_kind k) {
  for (const auto& [kind, word] : kind_words)
    if (kind == k) return word;
  return {};
}

std::optional<noise_kind> kind_of_word(std::string_view word) {
  for (const auto& [kind, w] : kind_words)
    if (w == word) return kind;
  return std::nullopt;
}

std::optional<double> positive_number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that doesn't fit: for "3dB" it gives 3 with end at the
  // 'd', so comparing end refuses it. It also reads "inf" and "nan", hence isfinite.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      !(value > 0))
    return std::nullopt;
  return value;
}

std::variant<noise_list, noise_list_refusal> parse_noise_list(std::string_view text,
                                                              std::string_view list_path) {
  const auto at_line = [&](int number) {
    return std::string(list_path) + ":" + std::to_string(number);
  };
  noise_list list;
  double total_weight = 0;
  for (const listed_line& line : listed_lines(text)) {
    const int number = line.number;
    std::variant<listed_noise, std::string> noise = noise_of_line(line);
    if (auto* reason = std::get_if<std::string>(&noise))
      return noise_list_refusal{at_line(number), std::move(*reason)};
    listed_noise& n = std::get<listed_noise>(noise);
    if (const listed_noise* first = named(list, n.name))
      return noise_list_refusal{at_line(number), "a second noise named '" + n.name +
                                                     "' (the first is on line " +
                                                     std::to_string(first->line) + ")"};
    // Added in list order, as weighted_index does later, so the sum there is finite too: two
    // weights of 1e308 each pass alone, but the second is refused here.
    total_weight += n.weight;
    if (!std::isfinite(total_weight))
      return noise_list_refusal{at_line(number), "the weights up to here sum past the doubles"};
    list.noises.push_back(std::move(n));
  }
  if (list.noises.empty()) return noise_list_refusal{std::string(list_path), "it lists no noise"};
  return list;
}

}  // namespace tivorna
