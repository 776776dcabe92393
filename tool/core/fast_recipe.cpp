#include "core/fast_recipe.h"

#include <algorithm>
#include <limits>

namespace tivorna {

namespace {

constexpr double unbounded = std::numeric_limits<double>::infinity();

// The factors the exact mix's level rule may take.
struct factor_range {
  double low = 0;
  double high = unbounded;
};

factor_range exact_factors(const convolved_channels& mix, const fast_level& level) {
  const double b = mix.fast_error_bound;
  const double peak = common_peak(mix);
  if (peak <= b) return {};
  const factor_range by_peak{32767.0 / (peak + b), 32767.0 / (peak - b)};
  if (level.rule == level_rule::peak) return by_peak;
  // The root-mean-square of values each within b moves by b at most (the 2-norm's triangle
  // inequality); the gain is lowered to the peak's factor where it would pass it.
  const double rms = window_level(mix);
  if (rms <= b) return {};
  return {std::min(level.speech_rms / (rms + b), by_peak.low),
          std::min(level.speech_rms / (rms - b), by_peak.high)};
}

// The early target lowers the shared scale to 32767 / e where e * factor reaches 32768; the
// margin covers the roundings of that test, far below the range's own width.
constexpr double choice_margin = 1e-9;

// The range of the shared factor, or none where the exact mix may choose otherwise.
bool share_with_early(factor_range& range, const convolved_channels& early) {
  const double peak = window_peak(early);
  if (peak == 0) return true;
  const double threshold = 32768.0 / peak;
  if (range.high * (1 + choice_margin) < threshold) return true;
  if (range.low * (1 - choice_margin) <= threshold) return false;
  range.low = range.high = scale_factor(peak_scale(peak));
  return true;
}

}  // namespace

double mixed_error_bound(const convolved_channels& mix, double bound, double gain,
                         double noise_peak) {
  return bound + 0x1p-52 * (common_peak(mix) + gain * noise_peak);
}

double fast_recipe_error_units(const convolved_channels& mix, const fast_level& level,
                               const shared_scale& written, const convolved_channels* early) {
  const double b = mix.fast_error_bound;
  if (b == 0) return 0;
  factor_range range = exact_factors(mix, level);
  if (early != nullptr && !share_with_early(range, *early)) return unbounded;
  if (!(range.high < unbounded)) return unbounded;
  const double factor = scale_factor(written.scale);
  const double shift = std::max(range.high - factor, factor - range.low);
  const double output = b * factor + (common_peak(mix) + b) * shift;
  return early != nullptr ? std::max(output, window_peak(*early) * shift) : output;
}

bool fast_recipe_keeps_one_unit(const convolved_channels& mix, const fast_level& level,
                                const shared_scale& written, const convolved_channels* early) {
  return fast_recipe_error_units(mix, level, written, early) <= 0.5;
}

}  // namespace tivorna
