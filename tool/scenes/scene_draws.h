// The scene of one output: how many noises it gets, and for each which one, at what ratio, from
// where in the noise, from when in the output, and through which response.
#ifndef TIVORNA_SCENES_SCENE_DRAWS_H
#define TIVORNA_SCENES_SCENE_DRAWS_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/noise.h"
#include "io/sound.h"
#include "scenes/noise_list.h"

namespace tivorna {

// The most noises one output may get.
inline constexpr int most_scene_noises = 64;

// How many noises an output gets: low itself, or drawn uniformly in low .. high.
struct noise_count {
  int low = 1;
  int high = 1;
};

// "N" or "LOW:HIGH", whole numbers with 0 <= LOW <= HIGH <= most_scene_noises.
std::optional<noise_count> noise_count_of(std::string_view text);

// "SEC", the longest foreground piece: a finite number of seconds above 0.
std::optional<double> foreground_max_of(std::string_view text);

// A ratio in dB: low itself, or drawn uniformly from low .. high.
struct db_range {
  double low = 0;
  double high = 0;
};

struct scene_recipe {
  noise_count count;
  db_range background_snr;  // --snr's
  db_range foreground_snr;  // --foreground-snr's, or --snr's where it is not given
  double foreground_max_seconds = 2;
};

// A response drawn for a point noise: its name (as the report gives it) and its samples.
struct drawn_response {
  std::string name;
  const sound* samples = nullptr;
};

// Where the scene's noises and responses come from. noise(listed) gives the listed noise at the
// speech's rate (it is asked for only the noises drawn, in the order drawn, so a caller may read
// each on first use; null for one that could not be read, which then draws as an empty noise and
// must fail the conversion before it is mixed); response(draws) draws a response of the speech's
// room by weight from the generator it is given (the speech's own response when the room has only
// one).
struct scene_sources {
  const noise_list* list = nullptr;
  std::function<const sound*(std::size_t listed)> noise;
  std::function<drawn_response(seeded_draws&)> response;
};

// One noise of a scene: a row of the noise report, and what the mixing stage needs.
struct drawn_noise {
  int index = 0;           // 1 .. count, in the order drawn
  std::size_t listed = 0;  // its position in the list
  std::string noise;       // its name in the list
  std::string path;        // its path in the list, for the words of a failure
  noise_kind kind = noise_kind::background;
  const sound* samples = nullptr;
  std::string response;  // point kinds: the response drawn; empty for the others
  const sound* response_samples = nullptr;
  std::size_t start = 0;   // foreground kinds: the output's frame where it begins; else 0
  std::size_t offset = 0;  // its first sample in the noise
  double snr_db = 0;
  double gain = 0;  // g_i, which the mixing stage sets
};

// F = min(frames, round(max_seconds * rate)): the product one rounded double, rounded half away
// from zero.
std::size_t foreground_piece(std::size_t frames, double max_seconds, int rate);

// An index drawn with probability weights[i] / sum: x = draws.uniform(0, sum), the sum taken in
// order, and the first i whose running sum exceeds x (the last where rounding lets x reach the
// sum). The weights are > 0 with a finite sum, at least one.
std::size_t weighted_index(seeded_draws& draws, const std::vector<double>& weights);

// The draws, in this order, from a generator that has taken every other draw of the conversion
// already: the count (low + draws.below(high - low + 1), drawn even when low = high), then for
// each noise in turn
// - which noise (weighted_index over the list's weights: with replacement),
// - its ratio (draws.uniform over its kind's range, drawn even when low = high, which then
//   gives low),
// - its offset, in the noise's N frames as read: draws.below(N) for background kinds, and
//   draws.below(N - F + 1), F = foreground_piece(N, ...), for foreground ones, so that the
//   piece lies within the noise; no draw where N = 0,
// - its start (foreground kinds): draws.below(output_frames); no draw where that is 0,
// - its response (point kinds): sources.response(draws).
std::vector<drawn_noise> draw_scene(seeded_draws& draws, const scene_recipe& recipe,
                                    const scene_sources& sources, std::size_t output_frames,
                                    int rate);

}  // namespace tivorna

#endif
