/*
 * Turns the bound on the fast values into one on written units, using their peak or level, and
 * tests it against half a unit.
 */
#include "core/fast.h"

#include <limits>

namespace tivorna {

double fast_error_units(const convolved_channels& y, const output_scale& scale) {
  const double b = y.fast_error_bound;
  if (b == 0) return 0;
  const double peak = common_peak(y);
  if (!scale.scale.by_gain)
    return peak > b ? 2.0 * 32767.0 * b / (peak - b) : std::numeric_limits<double>::infinity();
  const double level = window_level(y);
  // The exact level could then be zero, which leaves the gain unbounded.
  if (level <= b) return std::numeric_limits<double>::infinity();
  return scale.scale.gain * b * (1.0 + (peak + b) / (level - b));
}

bool fast_keeps_one_unit(const convolved_channels& y, const output_scale& scale) {
  return fast_error_units(y, scale) <= 0.5;
}

}  // namespace tivorna
