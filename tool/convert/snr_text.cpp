#include "convert/snr_text.h"

#include <charconv>
#include <cmath>

namespace tivorna {

std::optional<double> real_number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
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
