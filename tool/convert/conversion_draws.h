// The draws of one conversion's noise, as every front end makes them: the command line keyed by
// the output's path, Python's arrays by the key given in its place.
#ifndef TIVORNA_CONVERT_CONVERSION_DRAWS_H
#define TIVORNA_CONVERT_CONVERSION_DRAWS_H

#include <cstddef>
#include <string_view>

#include "convert/recipe.h"
#include "core/noise.h"

namespace tivorna {

struct noise_draw {
  double snr_db = 0;
  std::size_t start = 0;  // the noise segment's first sample
};

// From seeded_draws(recipe.seed, key): the SNR's draw first, taken whether or not the recipe's
// ratio is a range, so that neither choice moves the other's draw; then, for a random offset and
// a noise of noise_frames >= 1, the start below noise_frames. Otherwise the start is fixed_start
// (0 for an empty noise, which has no start to draw).
noise_draw draw_noise(const conversion_recipe& recipe, std::string_view key,
                      std::size_t noise_frames, std::size_t fixed_start);

// The same from the conversion's generator, which later draws (a simulated room) go on from.
noise_draw draw_noise(const conversion_recipe& recipe, seeded_draws& draws,
                      std::size_t noise_frames, std::size_t fixed_start);

}  // namespace tivorna

#endif
