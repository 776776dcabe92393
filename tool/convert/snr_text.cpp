#include "convert/snr_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tivorna {

std::optional<double> real_number(std::string_view text) {
  // A sign the reader does not take itself: "+5" is 5, "+-5" nothing.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
    text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Too small for a normal double is still a real number: strtod gives its subnormal or zero
    // (with ERANGE), and too large gives an infinity, which is refused below.
    const std::string whole(text);
    value = std::strtod(whole.c_str(), nullptr);
  } else if (error != std::errc()) {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<snr_choice> snr_of(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    const auto db = real_number(text);
    if (!db) return std::nullopt;
    return snr_choice{*db, *db};
  }
  const auto low = real_number(text.substr(0, colon));
  const auto high = real_number(text.substr(colon + 1));
  if (!low || !high || *low > *high) return std::nullopt;
  return snr_choice{*low, *high};
}

}  // namespace tivorna
