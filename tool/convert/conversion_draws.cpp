/*
 * Draws a conversion's SNR and noise start from a seeded generator; the keyed form makes that
 * generator and hands it to the other.
 */
#include "convert/conversion_draws.h"

#include "core/noise.h"

namespace tivorna {

noise_draw draw_noise(const conversion_recipe& recipe, std::string_view key,
                      std::size_t noise_frames, std::size_t fixed_start) {
  seeded_draws draws(recipe.seed, key);
  return draw_noise(recipe, draws, noise_frames, fixed_start);
}

noise_draw draw_noise(const conversion_recipe& recipe, seeded_draws& draws,
                      std::size_t noise_frames, std::size_t fixed_start) {
  const snr_choice snr = recipe.snr.value_or(snr_choice{});
  const double drawn_snr = draws.uniform(snr.low, snr.high);
  noise_draw drawn;
  // A range of one value is taken as given, so 10 to 10 yields exactly 10 whatever uniform
  // returned.
  drawn.snr_db = snr.low == snr.high ? snr.low : drawn_snr;
  if (noise_frames > 0)
    drawn.start = recipe.noise_offset.random ? std::size_t(draws.below(noise_frames)) : fixed_start;
  return drawn;
}

}  // namespace tivorna
