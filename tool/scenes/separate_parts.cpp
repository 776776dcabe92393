/*
 * Writes both parts at the output's scale, then moves samples of the noise alone, so the
 * reverberant part stays exactly as written while the two still add up to the output within one
 * step, as far as the format's range allows.
 */
#include "scenes/separate_parts.h"

#include <algorithm>
#include <cstdint>

namespace tivorna {

namespace {

template <class T>
void within_one(const std::vector<T>& output, const std::vector<T>& reverberant,
                std::vector<T>& noise, std::int64_t largest) {
  for (std::size_t i = 0; i < noise.size(); ++i) {
    // Output 10 and reverberant 6 leave a rest of 4: a noise of 2 becomes 3, while 3 to 5 stay. In
    // 64 bits the difference of two 32-bit samples cannot overflow.
    const std::int64_t rest = std::int64_t(output[i]) - std::int64_t(reverberant[i]);
    const std::int64_t kept = std::clamp(std::int64_t(noise[i]), rest - 1, rest + 1);
    noise[i] = static_cast<T>(std::clamp(kept, -largest, largest));
  }
}

}  // namespace

void keep_within_one(const written_samples& output, const written_samples& reverberant,
                     written_samples& noise) {
  // The type held by noise picks the branch; output and reverberant must hold the same one, or
  // std::get throws.
  if (auto* n16 = std::get_if<std::vector<std::int16_t>>(&noise))
    within_one(std::get<std::vector<std::int16_t>>(output),
               std::get<std::vector<std::int16_t>>(reverberant), *n16, 32767);
  else if (auto* n24 = std::get_if<std::vector<std::int32_t>>(&noise))
    within_one(std::get<std::vector<std::int32_t>>(output),
               std::get<std::vector<std::int32_t>>(reverberant), *n24, 8388607);
}

written_parts part_samples(const scene_parts& parts, const sample_scale& scale,
                           sample_format format, const written_samples& output,
                           spectral::thread_team& team) {
  written_parts out{written_window(parts.reverberant, scale, format, team),
                    written_window(parts.noise, scale, format, team)};
  keep_within_one(output, out.reverberant, out.noise);
  return out;
}

}  // namespace tivorna
