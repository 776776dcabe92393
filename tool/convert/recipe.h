// The recipe: what a conversion adds to the reverberant speech beyond the pipeline's settings,
// and what it records of it. Every front end fills in this one type; a list line may override
// some of its fields. A new field is a member here, a row of the option table (cli/option_table.h)
// and, where a list line may give its own, a member of recipe_overrides.
#ifndef TIVORNA_CONVERT_RECIPE_H
#define TIVORNA_CONVERT_RECIPE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/sample_format.h"
#include "rooms/room_filter.h"
#include "scenes/scene_draws.h"
#include "scenes/scene_stage.h"
#include "simulation/room_draw.h"

namespace tivorna {

// The noise's signal-to-noise ratio in dB: low itself, or drawn uniformly from low .. high.
struct snr_choice {
  double low = 0;
  double high = 0;
};

// Where the noise segment starts: seconds into the noise (see noise_start), or drawn.
struct noise_offset_choice {
  bool random = false;
  double seconds = 0;
  bool given() const { return random || seconds != 0; }
};

struct conversion_recipe {
  std::string noise;  // empty: no noise
  std::optional<snr_choice> snr;
  noise_offset_choice noise_offset;
  // Draws (an SNR range, a random offset) come from seeded_draws(seed, output), the SNR's
  // first, taken whether or not it is used, so that neither choice moves the other's draw.
  std::uint64_t seed = 0;
  std::string early;      // the early target's path; empty: none
  bool resample = false;  // bring a response or noise at another rate to the speech's
  // The output's rate: the speech too is brought to it (see convert/output_rate.h); 0: the
  // speech's own.
  int output_rate = 0;
  std::string report;  // the report's path; empty: none
  // An option was given that only a noise uses (--noise-offset, even at 0).
  bool noise_offset_given = false;

  // Simulated rooms: the ranges a response field of sim: (or a pool) draws its room from;
  // rate is the speech's, set for each conversion. None: no room options were given.
  std::optional<room_ranges> simulated_room;
  // Room sets: a response field "@" or "@NAME" draws from the set in rooms (empty: none), of
  // the responses every filter passes; measures adds the response's measures to the report.
  std::string rooms;
  std::vector<room_filter> room_filters;
  bool measures = false;

  // Noise scenes: the noises of the list in noises (empty: none), count of them an output, each
  // at its kind's ratio (--snr for background kinds; foreground_snr, else --snr, for foreground
  // ones), measured as snr_of says; a foreground piece at most foreground_max seconds. The
  // noise report, a line per noise added, goes to noise_report (empty: none).
  std::string noises;
  noise_count count;
  std::optional<snr_choice> foreground_snr;
  snr_reference snr_of = snr_reference::each;
  double foreground_max = 2;
  std::string noise_report;

  // The samples of every file written (output, early target): 16-bit as always, 24-bit or float.
  sample_format format = sample_format::s16;

  // The parts written apart, over the output's window at its scale: the reverberant speech
  // alone and the noises' sum alone (empty: not written).
  std::string reverberant;
  std::string noise_out;
};

// What a list line gives of its own: an empty field takes the recipe's.
struct recipe_overrides {
  std::string noise;
  std::optional<snr_choice> snr;
  std::string early;
  std::string reverberant;
  std::string noise_out;
};

// Whether a response or noise at another rate is brought to the conversion's: asked, or implied
// by an output rate.
bool resamples_inputs(const conversion_recipe& recipe);

// The recipe with the line's own fields in place of its.
conversion_recipe overridden(conversion_recipe recipe, const recipe_overrides& line);

// The rule every front end applies, in its own words: a noise comes with its ratio, and the
// ratio and the offset with a noise.
enum class recipe_problem {
  none,
  noise_without_snr,
  snr_without_noise,
  offset_without_noise,
};
recipe_problem problem_of(const conversion_recipe& recipe);
recipe_problem problem_of(bool noise, bool snr, bool noise_offset);

}  // namespace tivorna

#endif
