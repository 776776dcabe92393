// The noises a scene draws from: a tab-separated list of NAME, PATH, KIND and an optional
// WEIGHT, one noise a line.
#ifndef TIVORNA_SCENES_NOISE_LIST_H
#define TIVORNA_SCENES_NOISE_LIST_H

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tivorna {

enum class noise_kind {
  background,        // looped under the whole output
  foreground,        // a piece of at most foreground_max seconds at a drawn start
  point_background,  // a background heard through another response of the speech's room
  point_foreground,  // a foreground heard through another response of the speech's room
};

constexpr bool is_point(noise_kind k) {
  return k == noise_kind::point_background || k == noise_kind::point_foreground;
}
constexpr bool is_foreground(noise_kind k) {
  return k == noise_kind::foreground || k == noise_kind::point_foreground;
}

// The kind's word in a list and in the noise report ("point-background", ...).
std::string_view kind_word(noise_kind k);
std::optional<noise_kind> kind_of_word(std::string_view word);

struct listed_noise {
  std::string name;
  std::string path;  // as written: a relative path is taken from the current folder
  noise_kind kind = noise_kind::background;
  double weight = 1;  // finite and > 0
  int line = 0;       // counted from 1 over every line of the list
};

struct noise_list {
  std::vector<listed_noise> noises;  // in the list's order, at least one
};

// The whole text as a finite number above 0 (a noise's weight, the longest foreground piece),
// or nothing.
std::optional<double> positive_number(std::string_view text);

// Where and why a list was refused: where is "FILE:LINE", or "FILE" for the list as a whole.
struct noise_list_refusal {
  std::string where;
  std::string reason;
};

// Lines that are blank (nothing but spaces and tabs) or begin with '#' are skipped, a leading
// byte-order mark and a "\r" before each "\n" are not part of any field, as in a batch list.
// Refused: a line of other than 3 or 4 fields, an empty name or path, a name given twice, an
// unknown kind, a weight that is not a finite number > 0, weights whose sum is not finite, and a
// list with no noise. list_path names the list in the refusal.
std::variant<noise_list, noise_list_refusal> parse_noise_list(std::string_view text,
                                                              std::string_view list_path);

}  // namespace tivorna

#endif
